#pragma once
#include <memory>

#include "core/app_context.h"
#include "core/command_table.h"
#include "runner/claude_runner.h"

namespace vexlo::runner {

// Adds this subsystem's commands to the host's table.
void registerCommands(core::CommandTable& table, core::AppContext& context);

// The same commands over a given runner and environment (tests pass fakes).
void registerRunnerCommands(core::CommandTable& table, const std::shared_ptr<ClaudeRunner>& runner,
                            const ClaudeRunner::EnvironmentSource& environment);

}  // namespace vexlo::runner
