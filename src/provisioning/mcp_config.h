#pragma once
// The MCP server lists Claude Code starts as tools: the user-wide list in its
// state file ($HOME/.claude.json, member `mcpServers`) and a project's
// `.mcp.json`. Entries are moved as whole values and never looked into, so
// forms we do not create ourselves survive.

#include <filesystem>
#include <optional>
#include <string>

#include "base/result.h"

namespace vexlo::provisioning {

enum class McpScope { User, Project };

// "project" selects the project file; any other value the user file.
McpScope parseMcpScope(const std::string& scope);

struct McpLocation {
  McpScope scope = McpScope::User;
  std::optional<std::filesystem::path> projectPath;
  std::filesystem::path home;  // for the user scope
};

// User scope: compact JSON of {"mcpServers": ...} only, never the rest of the
// state file; "{}" when the file is missing or unreadable. Project scope: the
// file's text exactly as stored, "{}" when it cannot be read.
Result<std::string> readMcpConfig(const McpLocation& where);

// User scope: replaces only `mcpServers` with that of `content` (an empty
// object when `content` has none). Project scope: `content` is the whole file.
Status writeMcpConfig(const McpLocation& where, const std::string& content);

}  // namespace vexlo::provisioning
