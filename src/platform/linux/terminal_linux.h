#pragma once
// `claude login` in the first terminal emulator found on PATH. The command is
// handed over as program arguments, never as one string a shell re-reads.

#include <functional>
#include <optional>
#include <string>

#include "base/env.h"
#include "base/process.h"
#include "provisioning/terminal_launcher.h"

namespace vexlo::platform {

class LinuxTerminalLauncher final : public provisioning::TerminalLauncher {
 public:
  // Finds a program by name.
  using Finder = std::function<std::optional<std::string>(const std::string& name)>;
  // Searches the PATH that `env` names (the usual folders when it has none)
  // for an executable file.
  static Finder pathFinder(base::EnvLookup env);

  LinuxTerminalLauncher(base::ProcessLauncher& launcher, Finder finder);

  Status openClaudeLogin(const std::string& home) override;

  // Each known emulator with the option after which it takes a program and
  // its arguments, in the order they are tried.
  static const std::vector<std::pair<std::string, std::string>>& emulators();

 private:
  base::ProcessLauncher& m_launcher;
  Finder m_finder;
};

}  // namespace vexlo::platform
