#pragma once
#include <atomic>

#include "core/app_context.h"
#include "core/command_table.h"

namespace vexlo::power {

class PowerManager;

// Adds this subsystem's commands to the host's table.
void registerCommands(core::CommandTable& table, core::AppContext& context);

// The same against a given service (may be null) and status flag.
void registerCommandsWith(core::CommandTable& table, PowerManager* power, const std::atomic<bool>& active);

}  // namespace vexlo::power
