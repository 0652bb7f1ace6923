#pragma once

#include <functional>
#include <string>

#include "core/command_table.h"

namespace vexlo::shell {

class MainWindow;

// Extension points for test builds of the shell (a test page needs a few
// commands of its own to drive the window). The desktop program uses none.
struct GuiHooks {
  std::function<void(core::CommandTable& facilities, MainWindow& window)> addFacilities;
};

// "Qt 6.4.2, Qt WebEngine 6.4.2 (Chromium 102.0.5005.177)", or why this
// build has no window.
std::string guiVersionLine();

// Starts the desktop shell (window, tray, bridge) and runs the event loop.
// Does not return while the application runs; ends the process when it exits.
int runGui(int argc, char** argv);
int runGui(int argc, char** argv, const GuiHooks& hooks);

}  // namespace vexlo::shell
