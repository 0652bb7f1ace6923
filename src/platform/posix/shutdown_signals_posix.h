#pragma once
// SIGTERM, SIGINT and SIGHUP as shutdown requests (Linux and macOS). The
// signal handler only writes the signal's number into a pipe; a thread of
// its own reads the pipe and calls the program's handler.

#include <atomic>
#include <string>

#include "platform/shutdown_requests.h"

namespace vexlo::platform {

class PosixShutdownSignals : public ShutdownRequests {
 public:
  Status start(Handler handler) override;
  // A request that is not a signal (macOS: the dock's Quit, the log-out),
  // counted with the signals and handled on the same thread. Does nothing
  // before `start`.
  void request();

 private:
  std::atomic<bool> m_started{false};
};

}  // namespace vexlo::platform
