#include "power/power_commands.h"

namespace vexlo::power {

using core::CommandKind;

void registerCommands(core::CommandTable& table, core::AppContext& /*context*/) {
  table.add({"get_sleep_status", {}, CommandKind::Sync, core::notImplemented("get_sleep_status")});
  table.add({"open_energy_settings", {}, CommandKind::Sync, core::notImplemented("open_energy_settings")});
  table.add({"get_windows_power_status", {}, CommandKind::Sync, core::notImplemented("get_windows_power_status")});
  table.add({"configure_windows_power", {}, CommandKind::Sync, core::notImplemented("configure_windows_power")});
  table.add({"restore_windows_power", {}, CommandKind::Sync, core::notImplemented("restore_windows_power")});
}

}  // namespace vexlo::power
