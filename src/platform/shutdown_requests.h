#pragma once
// The OS or the user asking the whole program to end: SIGTERM, SIGINT or
// SIGHUP on Linux and macOS, the end of the session on Windows, the dock's
// Quit and the log-out on macOS. The program answers with its orderly quit;
// a second request while it quits ends it at once.

#include <functional>
#include <string>

#include "base/result.h"

namespace vexlo::platform {

struct ShutdownRequest {
  // 1 for the first request since `start`, 2 for the next, and so on.
  int count = 0;
  // The signal number when a signal asked, else 0.
  int signal = 0;
  // For the log: "SIGTERM", "session end", "application quit", …
  std::string cause;
};

class ShutdownRequests {
 public:
  using Handler = std::function<void(const ShutdownRequest&)>;
  virtual ~ShutdownRequests() = default;

  // From now on every request calls `handler`, on a thread of this object's
  // own and never inside a signal handler; the handler returns quickly.
  // Once per process. An error when the OS hooks cannot be installed (the
  // program then ends the OS's default way).
  virtual Status start(Handler handler) = 0;
};

}  // namespace vexlo::platform
