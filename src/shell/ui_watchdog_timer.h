#pragma once
// Starts the UI-thread watchdog (ui_watchdog.h) in a test build once the
// page has loaded for the first time: the web engine's own start-up before
// that is not what it watches. A release build runs no such timer.

class QWebEnginePage;

namespace vexlo::shell {

// Ticks on the UI thread for as long as `page` lives.
void startUiWatchdogInTestBuilds(QWebEnginePage* page);

}  // namespace vexlo::shell
