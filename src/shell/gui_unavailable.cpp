// The shell entry of a build without Qt (VEXLO_BUILD_SHELL=OFF): only
// `vexlo invoke` works there.
#include <iostream>

#include "shell/gui_main.h"

namespace vexlo::shell {

std::string guiVersionLine() { return "built without the desktop window (Qt)"; }

int runGui(int /*argc*/, char** /*argv*/) {
  std::cerr << "[Shell] This build has no desktop window; use `vexlo invoke`\n";
  return 1;
}

}  // namespace vexlo::shell
