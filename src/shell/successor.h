#pragma once
// Starting the program again after a restart was asked for (an installed
// update): the successor starts only after this process has shut its page
// down and let go of its single-instance lock, in a session of its own (so
// the end of this process and of its group does not reach it), and with
// nothing of this process but the standard streams. An inherited descriptor
// would keep this process's sockets alive in the successor: the engine's
// DevTools port (the successor could not open it again) and the channels of
// the engine's helper processes (they would never see their host end).

#include <string>
#include <vector>

#include "base/process.h"
#include "base/result.h"

namespace vexlo::shell {

struct Successor {
  std::string program;            // the program that starts: the installed version's
  std::vector<std::string> args;  // this process's arguments after the program name
};

// `launchArgs` is this process's argv: the successor gets the same arguments.
Successor successorOf(std::string program, const std::vector<std::string>& launchArgs);

// Starts the successor and leaves it running; it outlives this process.
Status startSuccessor(base::ProcessLauncher& launcher, const Successor& successor);

}  // namespace vexlo::shell
