#pragma once
// The end of the session and the console's Ctrl+C / close as shutdown
// requests on Windows. The session end reaches only top-level windows, so a
// hidden one on a thread of its own listens; while the program quits, that
// thread holds WM_ENDSESSION (the system ends the process once it returns).

#include "platform/shutdown_requests.h"

namespace vexlo::platform {

class WindowsShutdownRequests final : public ShutdownRequests {
 public:
  Status start(Handler handler) override;
};

}  // namespace vexlo::platform
