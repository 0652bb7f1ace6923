/*
 * Checks the page's tool list against a fixed set of read-only built-ins plus WebSearch and
 * WebFetch, and turns an accepted list into Claude Code arguments. parseToolConfinement accepts
 * only exact names from that set, so every name confinedArgs joins is one of the fixed names.
 */
#include "runner/tool_confinement.h"

#include <algorithm>

#include "approval/permission_mode.h"

namespace vexlo::runner {

namespace {

bool contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

std::string joinComma(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "" : ",") + n;
  return out;
}

}  // namespace

const std::vector<std::string>& confinableTools() {
  // Built once, on first use, and shared by every later call.
  static const std::vector<std::string> kTools = [] {
    std::vector<std::string> tools = approval::readOnlyTools();
    tools.emplace_back("WebSearch");
    tools.emplace_back("WebFetch");
    return tools;
  }();
  return kTools;
}

Result<std::vector<std::string>> parseToolConfinement(const Json& value) {
  if (!value.is_array() || value.empty()) return makeError("Invalid tools: expected a list of tool names");
  std::vector<std::string> tools;
  for (const auto& item : value) {
    if (!item.is_string()) return makeError("Invalid tools: expected a list of tool names");
    const auto& name = item.get_ref<const std::string&>();
    if (!contains(confinableTools(), name)) {
      // The name is echoed only when it is short plain text; the error goes
      // to the page's log.
      const bool plain = name.size() <= 40 && std::all_of(name.begin(), name.end(), [](char c) {
                           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
                         });
      // An unlisted name is echoed only if it is at most 40 ASCII letters or digits: Bash is
      // echoed, a name with a space or a comma is not.
      return makeError("Unknown tool: " + (plain ? name : std::string("(not a tool name)")));
    }
    // A repeated name is skipped, so WebSearch sent twice yields one entry.
    if (!contains(tools, name)) tools.push_back(name);
  }
  return tools;
}

std::vector<std::string> confinedArgs(const std::vector<std::string>& tools) {
  std::vector<std::string> refused;
  // Every tool of the three lists that was not asked for is refused once, even when it appears in
  // more than one list.
  for (const auto* list : {&approval::readOnlyTools(), &approval::writingTools(), &confinableTools()}) {
    for (const auto& name : *list) {
      if (!contains(tools, name) && !contains(refused, name)) refused.push_back(name);
    }
  }
  // The same comma-joined list names both the session's tools and those allowed without asking.
  const std::string allowed = joinComma(tools);
  // --strict-mcp-config without --mcp-config: the servers of the user's and
  // any folder's configuration are not started, so their tools do not exist.
  return {"--tools",
          allowed,
          "--allowedTools",
          allowed,
          "--disallowedTools",
          joinComma(refused),
          "--strict-mcp-config",
          "--permission-prompts",
          "none"};
}

}  // namespace vexlo::runner
