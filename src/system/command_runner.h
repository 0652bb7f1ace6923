#pragma once
// Short-lived helper programs (clipboard readers, settings panes) started by
// the platform services. Always an explicit argument vector, never a shell.

#include <chrono>
#include <string>
#include <vector>

#include "base/result.h"

namespace vexlo::system {

struct CommandOutput {
  std::string out;  // everything the program wrote to standard output
  bool timedOut = false;
};

class CommandRunner {
 public:
  virtual ~CommandRunner() = default;
  // Runs argv[0] (searched in PATH) with stdin and stderr on /dev/null and
  // collects its standard output. A program still running after `timeout` is
  // killed; what it wrote until then is returned. The error is the system's
  // description when the program cannot be started.
  virtual Result<CommandOutput> run(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) = 0;
  // Starts argv[0] detached from our streams and returns at once; the child
  // is reaped in the background. Fails only when it cannot be started.
  virtual Status launch(const std::vector<std::string>& argv) = 0;
};

}  // namespace vexlo::system
