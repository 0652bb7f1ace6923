#include "provisioning/mcp_config.h"

#include <system_error>

#include "base/atomic_file.h"
#include "base/json.h"
#include "provisioning/shared_json_file.h"

namespace vexlo::provisioning {
namespace {

constexpr const char* kProjectPathRequired = "project_path required for project scope";

// An empty folder name would put the file in the host's own working folder.
std::optional<std::filesystem::path> projectFile(const McpLocation& where) {
  if (!where.projectPath || where.projectPath->empty()) return std::nullopt;
  return *where.projectPath / ".mcp.json";
}

std::filesystem::path userFile(const McpLocation& where) { return where.home / ".claude.json"; }

// A project folder can come from anywhere (a cloned repository), so its
// `.mcp.json` being a link says nothing about what the user wants: a link
// there is neither read nor written through.
bool isLink(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_symlink(path, ec);
}

// The state file in the home folder may be a link the user made (dotfiles).
AtomicWriteOptions homeFileWrite() {
  AtomicWriteOptions options;
  options.throughUserLink = true;
  return options;
}

}  // namespace

McpScope parseMcpScope(const std::string& scope) { return scope == "project" ? McpScope::Project : McpScope::User; }

Result<std::string> readMcpConfig(const McpLocation& where) {
  if (where.scope == McpScope::Project) {
    auto path = projectFile(where);
    if (!path) return makeError(kProjectPathRequired);
    if (isLink(*path)) return std::string("{}");
    auto content = readFileIfExists(*path);
    if (!content || !content->has_value()) return std::string("{}");
    return std::move(**content);
  }

  SharedJsonFile file = readSharedJsonFile(userFile(where));
  if (file.state != SharedJsonFile::State::Parsed) return std::string("{}");
  Json servers = Json::object();
  if (file.document.is_object()) {
    auto it = file.document.find("mcpServers");
    if (it != file.document.end()) servers = *it;
  }
  return Json{{"mcpServers", std::move(servers)}}.dump(-1, ' ', false);
}

Status writeMcpConfig(const McpLocation& where, const std::string& content) {
  if (where.scope == McpScope::Project) {
    auto path = projectFile(where);
    if (!path) return makeError(kProjectPathRequired);
    if (isLink(*path)) {
      return makeError("write mcp config: " + path->string() +
                       " is a symbolic link, so it was left unchanged (replace it with a plain file)");
    }
    // Should a link appear after the check, the write replaces it instead.
    auto written = writeFileAtomically(*path, content);
    if (!written) return makeError("write mcp config: " + written.error());
    return okStatus();
  }

  const auto path = userFile(where);
  SharedJsonFile file = readSharedJsonFile(path);
  if (file.state == SharedJsonFile::State::Broken) {
    return makeError("write mcp config: " + notReplacedMessage(path, file.problem));
  }
  if (file.state == SharedJsonFile::State::Missing) file.document = Json::object();

  Json incoming;
  try {
    incoming = Json::parse(content);
  } catch (const Json::exception& e) {
    return makeError("parse content: " + describeJsonError(e));
  }
  Json servers = Json::object();
  if (incoming.is_object()) {
    auto it = incoming.find("mcpServers");
    if (it != incoming.end()) servers = std::move(*it);
  }
  if (file.document.is_object()) file.document["mcpServers"] = std::move(servers);

  std::string text;
  try {
    text = prettyJson(file.document);
  } catch (const Json::exception& e) {
    return makeError(std::string("serialize: ") + e.what());
  }
  auto written = writeFileAtomically(path, text, homeFileWrite());
  if (!written) return makeError("write mcp config: " + written.error());
  return okStatus();
}

}  // namespace vexlo::provisioning
