/*
 * Builds the restart command from this process's argv and launches it detached: in a new session,
 * with stdin from null, and with the handle dropped once the start succeeds.
 */
#include "shell/successor.h"

namespace vexlo::shell {

Successor successorOf(std::string program, const std::vector<std::string>& launchArgs) {
  Successor successor{std::move(program), {}};
  // argv[0] is dropped because `program` replaces it, so an argv of one element leaves args empty.
  if (launchArgs.size() > 1) successor.args.assign(launchArgs.begin() + 1, launchArgs.end());
  return successor;
}

Status startSuccessor(base::ProcessLauncher& launcher, const Successor& successor) {
  base::ProcessSpec spec;
  spec.program = successor.program;
  spec.args = successor.args;
  spec.stdinMode = base::Stdio::Null;
  spec.newSession = true;
  auto started = launcher.start(spec);
  if (!started) return makeError("Failed to restart: " + started.error());
  // Dropping the handle leaves the program running (base/process.h).
  return okStatus();
}

}  // namespace vexlo::shell
