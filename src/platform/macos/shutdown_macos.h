#pragma once
// Shutdown requests on macOS: SIGTERM, SIGINT and SIGHUP as on Linux, and
// the application's own termination (the dock's Quit, log-out, restart and
// shut-down), which AppKit asks of the application delegate.

#include "platform/posix/shutdown_signals_posix.h"

namespace vexlo::platform {

class MacShutdownRequests final : public PosixShutdownSignals {
 public:
  // Also answers `applicationShouldTerminate:` with "later" and turns it into
  // a request: the orderly quit then ends the process, and the log-out goes on.
  // Call once the application object exists.
  Status start(Handler handler) override;
};

}  // namespace vexlo::platform
