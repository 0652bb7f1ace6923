#pragma once

namespace vexlo::shell {

// Starts the desktop shell (window, tray, bridge) and runs the event loop.
int runGui(int argc, char** argv);

}  // namespace vexlo::shell
