#pragma once
#include <filesystem>

#include "core/app_context.h"
#include "core/command_table.h"
#include "system/env_lookup.h"

namespace vexlo::system {

class SystemInfo;
class Clipboard;
class PrivacyAccess;

// What this subsystem's commands use; any service may be missing (null), and
// the commands then answer as on a system without it.
struct SystemServices {
  std::filesystem::path appDataDir;  // empty: could not be resolved
  SystemInfo* info = nullptr;
  Clipboard* clipboard = nullptr;
  PrivacyAccess* privacy = nullptr;
  EnvLookup env = processEnv();
};

// Adds this subsystem's commands to the host's table.
void registerCommands(core::CommandTable& table, core::AppContext& context);

// The same with the services given directly.
void registerCommandsWith(core::CommandTable& table, const SystemServices& services);

}  // namespace vexlo::system
