#include "runner/claude_command_line.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace vexlo::runner {

bool isSessionId(std::string_view text) {
  constexpr std::string_view kShape = "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx";
  if (text.size() != kShape.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (kShape[i] == '-' ? c != '-' : !hex) return false;
  }
  return true;
}

std::vector<std::string> buildClaudeArgs(const RunRequest& request) {
  std::vector<std::string> args = {"--print", "--verbose", "--output-format", "stream-json"};
  if (!request.model.empty()) {
    args.emplace_back("--model");
    args.push_back(request.model);
  }
  if (request.maxTurns != 0) {
    args.emplace_back("--max-turns");
    args.push_back(std::to_string(request.maxTurns));
  }
  if (!request.systemPrompt.empty()) {
    args.emplace_back("--system-prompt");
    args.push_back(request.systemPrompt);
  }
  if (request.permissionMode == approval::PermissionMode::ApproveAll) {
    args.emplace_back("--dangerously-skip-permissions");
  }
  args.insert(args.end(), request.permissionArgs.begin(), request.permissionArgs.end());
  // The id comes from a project document that phones and team members can
  // write: anything but a session id (an option, a second argument) would be
  // read by Claude Code as more than the id, so the run starts a new session.
  if (isSessionId(request.sessionId)) {
    args.emplace_back("--resume");
    args.push_back(request.sessionId);
  }
  // The prompt comes from the page, phones and team chat: one that starts with
  // "-" would otherwise be read as an option (an MCP config, a permission
  // switch). "--" ends the options for Claude Code's argument parser.
  if (!request.prompt.empty() && request.prompt.front() == '-') args.emplace_back("--");
  args.push_back(request.prompt);
  return args;
}

std::optional<std::string> findNodeBinDir(const std::string& home) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::directory_iterator it(home + "/.nvm/versions/node", ec);
  if (ec) return std::nullopt;
  std::vector<std::string> bins;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code typeError;
    if (it->is_directory(typeError)) bins.push_back(it->path().string() + "/bin");
  }
  if (bins.empty()) return std::nullopt;
  return *std::max_element(bins.begin(), bins.end());
}

std::string buildSearchPath(const std::string& home, const std::optional<std::string>& nodeBinDir) {
  std::string path = home + "/.local/bin";
  if (nodeBinDir && !nodeBinDir->empty()) path += ":" + *nodeBinDir;
  path += ":/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin:/snap/bin";
  return path;
}

}  // namespace vexlo::runner
