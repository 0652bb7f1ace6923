#pragma once
#include <memory>

#include "core/command_table.h"
#include "runner/claude_runner.h"

namespace vexlo::runner {

// What this subsystem's commands use: the runner (with its process launcher
// and run registry) and the host environment the locator reads.
struct Services {
  std::shared_ptr<ClaudeRunner> runner;
  ClaudeRunner::EnvironmentSource environment;
};

// Adds this subsystem's commands to the host's table.
void registerCommands(core::CommandTable& table, const Services& services);

}  // namespace vexlo::runner
