#pragma once
// How a run treats Claude Code's tool permissions, and the command-line
// arguments each choice becomes. "ask" sends every permission prompt to our
// own MCP tool; "read_only" leaves only the tools that read, enforced by
// Claude Code's own restrictions.

#include <string>
#include <vector>

#include "base/json.h"
#include "base/result.h"

namespace vexlo::approval {

enum class PermissionMode {
  Default,     // nothing passed: Claude Code's own rules (print mode denies what would ask)
  ApproveAll,  // every tool use approved without asking
  Ask,         // every permission prompt goes to the user through the desktop
  ReadOnly,    // only tools that read; nothing asks
};

// `permissionMode` as the page sends it: true or "approve_all", "ask",
// "read_only"; false and null keep the default. Anything else is the error
// "Invalid permission mode: X".
Result<PermissionMode> parsePermissionMode(const Json& value);

// The built-in tools a read-only run keeps, and those it refuses by name
// (refusals win over any allow rule in the user's own settings).
const std::vector<std::string>& readOnlyTools();
const std::vector<std::string>& writingTools();

// Arguments of a read-only run: the tool set, the refusals, and no prompts.
std::vector<std::string> readOnlyArgs();

// Arguments of an asking run: the per-run MCP config and the prompt tool in it.
std::vector<std::string> askArgs(const std::string& mcpConfigPath, const std::string& promptTool);

}  // namespace vexlo::approval
