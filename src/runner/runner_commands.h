#pragma once
#include <memory>

#include "core/command_table.h"
#include "runner/claude_runner.h"
#include "runner/leftover_runs.h"

namespace vexlo::runner {

// What this subsystem's commands use: the runner (with its process launcher
// and run registry) and the host environment the locator reads.
struct Services {
  std::shared_ptr<ClaudeRunner> runner;
  ClaudeRunner::EnvironmentSource environment;
  // What the start-up sweep stopped; none in a front end that does not sweep.
  std::shared_ptr<LeftoverRuns> leftovers;
  // Asking runs' permission prompts (also given to the runner); may be null.
  std::shared_ptr<approval::ApprovalService> approvals;
};

// Adds this subsystem's commands to the host's table.
void registerCommands(core::CommandTable& table, const Services& services);

}  // namespace vexlo::runner
