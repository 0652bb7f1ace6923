#pragma once
#include "core/app_context.h"
#include "core/command_table.h"

namespace vexlo::runner {

// Adds this subsystem's commands to the host's table.
void registerCommands(core::CommandTable& table, core::AppContext& context);

}  // namespace vexlo::runner
