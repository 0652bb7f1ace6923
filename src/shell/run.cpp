#include "shell/run.h"

#include <cstring>
#include <string>
#include <vector>

#include "invoke/invoke_cli.h"
#include "shell/gui_main.h"

namespace vexlo {

int run(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "invoke") == 0) {
    // No QApplication on this path: it must work without a display.
    return invoke::runInvoke(std::vector<std::string>(argv + 2, argv + argc));
  }
  return shell::runGui(argc, argv);
}

}  // namespace vexlo
