#pragma once
// Bringing Qt up for the desktop program: the environment the web engine
// reads at start, the page's URL scheme, and the application object.

#include <QApplication>

#include "shell/shell_options.h"

namespace vexlo::shell {

// Picks the offscreen platform without a display, keeps the engine's start-up
// dump quiet unless asked for, and opens DevTools only by our own flag,
// never because of a stray variable.
void prepareEnvironment(const ShellOptions& options);

// Registers the app:// scheme, sets the application's names and creates the
// QApplication from the Qt arguments. The window's closing does not quit it.
QApplication* startApplication(const ShellOptions& options);

}  // namespace vexlo::shell
