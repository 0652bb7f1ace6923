#pragma once
// Process-wide window state shared with the keep-alive thread.

#include <atomic>

namespace vexlo::shell {

// True while the main window is hidden by a close request. Written on the
// main thread, read by the keep-alive thread; nothing else is ordered by it,
// so relaxed loads and stores suffice.
inline std::atomic<bool> WINDOW_HIDDEN{false};  // NOLINT: process-wide state, named as the rest of the host names it

}  // namespace vexlo::shell
