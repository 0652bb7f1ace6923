#pragma once
// Starts the UI-thread watchdog (ui_watchdog.h) in a test build; a release
// build runs no such timer.

class QObject;

namespace vexlo::shell {

// Ticks on the thread of `parent` (the UI thread) for as long as it lives.
void startUiWatchdogInTestBuilds(QObject* parent);

}  // namespace vexlo::shell
