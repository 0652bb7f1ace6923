#include "platform/macos/terminal_macos.h"

#include "provisioning/login_command.h"

namespace vexlo::platform {

Status MacTerminalLauncher::openClaudeLogin(const std::string& home) {
  base::ProcessSpec spec;
  spec.program = "osascript";
  spec.args = {"-e", provisioning::loginAppleScript(home)};
  spec.stdinMode = base::Stdio::Null;
  spec.stdoutMode = base::Stdio::Null;
  spec.stderrMode = base::Stdio::Null;
  auto started = m_launcher.start(spec);
  if (!started) return makeError("osascript: " + started.error());
  // osascript returns once Terminal has the script; the login runs there.
  auto status = (*started)->wait();
  if (!status) return makeError("osascript: " + status.error());
  if (!status->success()) return makeError("osascript: " + status->describe());
  return okStatus();
}

}  // namespace vexlo::platform
