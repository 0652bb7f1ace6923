#include "approval/permission_mode.h"

namespace vexlo::approval {

namespace {

std::string joinComma(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "" : ",") + n;
  return out;
}

}  // namespace

Result<PermissionMode> parsePermissionMode(const Json& value) {
  if (value.is_null()) return PermissionMode::Default;
  if (value.is_boolean()) return value.get<bool>() ? PermissionMode::ApproveAll : PermissionMode::Default;
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    if (text == "approve_all") return PermissionMode::ApproveAll;
    if (text == "ask") return PermissionMode::Ask;
    if (text == "read_only") return PermissionMode::ReadOnly;
    return makeError("Invalid permission mode: " + text);
  }
  return makeError("Invalid permission mode: " + value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

const std::vector<std::string>& readOnlyTools() {
  // WebSearch stays out: a query is a way to send the project's content out.
  static const std::vector<std::string> kTools = {"Read", "Glob", "Grep", "LS", "TodoWrite"};
  return kTools;
}

const std::vector<std::string>& writingTools() {
  static const std::vector<std::string> kTools = {"Bash",     "Edit",       "MultiEdit", "Write", "NotebookEdit",
                                                  "WebFetch", "PowerShell", "KillShell", "Task"};
  return kTools;
}

std::vector<std::string> readOnlyArgs() {
  // --tools removes every other built-in tool from the session; the refusals
  // also cover an allow rule in the user's settings; and with prompts off,
  // a tool from an MCP server that would need approval is refused rather
  // than asked about.
  return {"--tools",           joinComma(readOnlyTools()), "--allowedTools",       joinComma(readOnlyTools()),
          "--disallowedTools", joinComma(writingTools()),  "--permission-prompts", "none"};
}

std::vector<std::string> askArgs(const std::string& mcpConfigPath, const std::string& promptTool) {
  // "manual" overrides a default mode of bypassPermissions or acceptEdits in
  // the user's own settings: an asking run asks.
  return {"--mcp-config", mcpConfigPath, "--permission-prompt-tool", promptTool, "--permission-mode", "manual"};
}

}  // namespace vexlo::approval
