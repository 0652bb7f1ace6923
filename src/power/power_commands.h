#pragma once
#include <atomic>

#include "core/command_table.h"

namespace vexlo::power {

class PowerManager;

// What this subsystem's commands use: the OS power service (may be null) and
// the flag the keep-awake start-up sets.
struct Services {
  PowerManager* power = nullptr;
  const std::atomic<bool>* active = nullptr;  // null: never active
};

// Adds this subsystem's commands to the host's table.
void registerCommands(core::CommandTable& table, const Services& services);

}  // namespace vexlo::power
