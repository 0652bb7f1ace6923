/*
 * Opens the login program in a terminal emulator by trying a fixed list of emulators in order.
 * Each emulator is located through an injected finder, by default a PATH search. The first one
 * that launches is started detached, with that emulator's run option placed before the login
 * program's arguments.
 */
#include "platform/linux/terminal_linux.h"

#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "provisioning/login_command.h"

namespace vexlo::platform {
namespace {

std::optional<std::string> findOnPath(const base::EnvLookup& env, const std::string& name) {
  // Without PATH, a default list of standard directories is searched; empty entries are skipped
  // rather than read as the current folder.
  std::istringstream dirs(env("PATH").value_or("/usr/local/bin:/usr/bin:/bin"));
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (dir.empty()) continue;
    const std::string candidate = (std::filesystem::path(dir) / name).string();
    std::error_code ec;
    // A candidate must be a regular file the process may execute; ec keeps filesystem errors from
    // throwing.
    if (std::filesystem::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

}  // namespace

LinuxTerminalLauncher::Finder LinuxTerminalLauncher::pathFinder(base::EnvLookup env) {
  return [env = std::move(env)](const std::string& name) { return findOnPath(env, name); };
}

LinuxTerminalLauncher::LinuxTerminalLauncher(base::ProcessLauncher& launcher, Finder finder)
    : m_launcher(launcher), m_finder(std::move(finder)) {}

const std::vector<std::pair<std::string, std::string>>& LinuxTerminalLauncher::emulators() {
  static const std::vector<std::pair<std::string, std::string>> kEmulators = {
      {"x-terminal-emulator", "-e"}, {"gnome-terminal", "--"}, {"konsole", "-e"},
      {"xfce4-terminal", "-x"},      {"xterm", "-e"},
  };
  return kEmulators;
}

Status LinuxTerminalLauncher::openClaudeLogin(const std::string& home) {
  // Only the last launch failure is reported; if no emulator is found at all, this default message
  // stands.
  std::string lastError = "no terminal emulator found";
  for (const auto& [name, runOption] : emulators()) {
    auto program = m_finder(name);
    if (!program) continue;
    base::ProcessSpec spec;
    spec.program = *program;
    spec.args.push_back(runOption);
    for (auto& arg : provisioning::loginProgramArgs(home)) spec.args.push_back(std::move(arg));
    auto started = base::spawnDetached(m_launcher, std::move(spec));
    if (started) return okStatus();
    lastError = name + ": " + started.error();
  }
  return makeError(lastError);
}

}  // namespace vexlo::platform
