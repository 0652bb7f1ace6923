#pragma once
// How the substitute asks for permission the way Claude Code 2.1 does in
// print mode: it starts the stdio MCP server named in the --mcp-config file,
// probes it (server/discover), initializes it, lists its tools, and sends a
// tools/call of the --permission-prompt-tool for the tool use. The answer's
// text block holds {"behavior":"allow","updatedInput":…} or
// {"behavior":"deny","message":…}.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace fake_claude {

using Json = nlohmann::json;

struct PermissionAnswer {
  bool allow = false;
  Json updatedInput = Json::object();
  std::string message;
};

// `promptTool` is "mcp__SERVER__TOOL". Errors (no such server, a server that
// dies or answers nonsense) come back as a denial whose message says so,
// which is what Claude Code makes of them too.
PermissionAnswer askPermission(const std::string& mcpConfigPath, const std::string& promptTool,
                               const std::string& toolName, const Json& input, const std::string& toolUseId);

}  // namespace fake_claude
