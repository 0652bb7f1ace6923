#pragma once
// Opens a terminal window in which the user completes Claude Code's
// browser-based login interactively (`claude login`).

#include <string>

#include "base/result.h"

namespace vexlo::provisioning {

class TerminalLauncher {
 public:
  virtual ~TerminalLauncher() = default;
  // Starts `claude login` in a new terminal window, with PATH led by the
  // private installations under `home` (its .local/bin and .local/node/bin).
  // Does not wait for the login. An error says why no window could be opened.
  virtual Status openClaudeLogin(const std::string& home) = 0;
};

}  // namespace vexlo::provisioning
