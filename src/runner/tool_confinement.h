#pragma once
// A run confined to a few built-in tools that do not change the computer
// (the alerts bot: web search and web fetch). Claude Code's own restrictions
// enforce it, so nothing the model reads can talk it into another tool.

#include <string>
#include <vector>

#include "base/json.h"
#include "base/result.h"

namespace vexlo::runner {

// The built-in tools a run may be confined to: none of them writes a file or
// starts a program.
const std::vector<std::string>& confinableTools();

// `tools` as the page sends it: a non-empty array of names from
// confinableTools(), duplicates dropped, order kept. Anything else is an
// error naming what was wrong; nothing of the value reaches an argument
// unless it is one of the fixed names.
Result<std::vector<std::string>> parseToolConfinement(const Json& value);

// The arguments of a confined run: only these tools exist in the session and
// run without asking, every other known built-in tool is refused by name, no
// MCP server is loaded, and nothing prompts. Ends with a flag that takes one
// value, so the prompt after it is never read as one more tool name.
std::vector<std::string> confinedArgs(const std::vector<std::string>& tools);

}  // namespace vexlo::runner
