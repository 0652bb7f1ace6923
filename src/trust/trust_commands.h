#pragma once
#include <filesystem>

#include "core/command_table.h"
#include "trust/message_ledger.h"

namespace vexlo::trust {

// What this subsystem's commands use: the data folder that holds the paired
// devices and the message ledger, and the clock.
struct Services {
  std::filesystem::path appDataDir;  // empty: could not be resolved; every command fails
  NowMs now = systemNowMs();
};

// Adds this subsystem's commands to the host's table.
void registerCommands(core::CommandTable& table, const Services& services);

}  // namespace vexlo::trust
