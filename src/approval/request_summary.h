#pragma once
// One short line that says what a tool is about to do, for the request the
// user decides on: the command, the file, the address, or the input in brief.

#include <string>

#include "base/json.h"

namespace vexlo::approval {

inline constexpr std::size_t kSummaryLimit = 300;

// At most `kSummaryLimit` bytes of valid UTF-8, cut with "…".
std::string summarizeToolInput(const std::string& toolName, const Json& input);

}  // namespace vexlo::approval
