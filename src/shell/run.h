#pragma once

namespace vexlo {

// The program's entry routine: `vexlo invoke …` runs commands without a
// window; anything else starts the desktop shell. Returns the exit status.
int run(int argc, char** argv);

}  // namespace vexlo
