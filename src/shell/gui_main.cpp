#include "shell/gui_main.h"

#include <iostream>

namespace vexlo::shell {

int runGui(int /*argc*/, char** /*argv*/) {
  std::cerr << "[Shell] the desktop window is not built yet\n";
  return 1;
}

}  // namespace vexlo::shell
