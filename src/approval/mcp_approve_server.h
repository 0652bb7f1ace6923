#pragma once
// The `vexlo mcp-approve` helper's loop: JSON-RPC messages from Claude Code
// on one stream, responses on another. Each call of our tool is forwarded on
// a thread of its own, so a request waiting for the user never holds up the
// next message; responses are written whole, one per line.

#include <functional>
#include <istream>
#include <string>

#include "approval/approval_record.h"

namespace vexlo::approval {

// Calls forwarded at once; one more is denied at once.
inline constexpr std::size_t kMaxCallsAtOnce = 16;

// Asks the desktop; never fails (a failure is a denial that says why).
using Forwarder = std::function<Decision(const ToolCall&)>;
using LineWriter = std::function<void(const std::string&)>;

// Serves until `in` ends and every forwarded call has been answered.
void serveMcpApprove(std::istream& in, const LineWriter& write, const Forwarder& forward);

}  // namespace vexlo::approval
