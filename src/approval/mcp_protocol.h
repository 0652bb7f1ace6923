#pragma once
// The JSON-RPC 2.0 side of the `vexlo mcp-approve` helper: what Claude Code
// sends on its standard input, one message per line, and what the helper
// answers. Everything here is pure: a line in, an immediate response or a
// tool call to forward out. Every input, however malformed, gets a JSON-RPC
// error or nothing (notifications), never an exception.

#include <optional>
#include <string>
#include <string_view>

#include "approval/approval_record.h"
#include "base/json.h"

namespace vexlo::approval {

inline constexpr const char* kProtocolVersion = "2025-06-18";
// Our one tool; Claude Code calls it as mcp__<server>__approve.
inline constexpr const char* kToolName = "approve";

// A `tools/call` of our tool: forward `call`, then answer `id`.
struct ForwardedCall {
  Json id;
  ToolCall call;
};

struct McpStep {
  std::optional<std::string> response;   // a line to write now
  std::optional<ForwardedCall> forward;  // a request for the desktop
};

McpStep handleMcpLine(std::string_view line);

// The `tools/call` result that carries the decision to Claude Code.
std::string toolCallResponse(const Json& id, const Decision& decision);

}  // namespace vexlo::approval
