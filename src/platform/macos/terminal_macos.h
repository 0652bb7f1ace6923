#pragma once
// `claude login` in a new window of the Terminal application, driven with
// AppleScript through `osascript`.

#include "base/process.h"
#include "provisioning/terminal_launcher.h"

namespace vexlo::platform {

class MacTerminalLauncher final : public provisioning::TerminalLauncher {
 public:
  explicit MacTerminalLauncher(base::ProcessLauncher& launcher) : m_launcher(launcher) {}
  Status openClaudeLogin(const std::string& home) override;

 private:
  base::ProcessLauncher& m_launcher;
};

}  // namespace vexlo::platform
