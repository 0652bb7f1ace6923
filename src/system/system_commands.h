#pragma once
#include <filesystem>

#include "base/env.h"
#include "core/command_table.h"

namespace vexlo::system {

class SystemInfo;
class Clipboard;
class PrivacyAccess;

// What this subsystem's commands use; any service may be missing (null), and
// the commands then answer as on a system without it.
struct Services {
  std::filesystem::path appDataDir;  // empty: could not be resolved
  std::filesystem::path homeDir;     // empty: no home folder is known
  SystemInfo* info = nullptr;
  Clipboard* clipboard = nullptr;
  PrivacyAccess* privacy = nullptr;
  base::EnvLookup env = base::processEnv();
};

// Adds this subsystem's commands to the host's table.
void registerCommands(core::CommandTable& table, const Services& services);

}  // namespace vexlo::system
