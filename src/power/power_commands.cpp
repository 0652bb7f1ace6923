#include "power/power_commands.h"

#include "power/power_manager.h"

namespace vexlo::power {

using core::CallArgs;
using core::CommandKind;

void registerCommands(core::CommandTable& table, const Services& services) {
  PowerManager* power = services.power;
  const std::atomic<bool>* active = services.active;
  table.add({"get_sleep_status", {}, CommandKind::Sync, [active](const CallArgs&) -> Result<Json> {
               return Json{{"active", active != nullptr && active->load()}};
             }});
  table.add({"open_energy_settings", {}, CommandKind::Sync, [power](const CallArgs&) -> Result<Json> {
               if (power == nullptr) return makeError("Failed to open energy settings: not available on this system");
               if (auto opened = power->openEnergySettings(); !opened) {
                 return makeError("Failed to open energy settings: " + opened.error());
               }
               return Json(nullptr);
             }});
  // The Windows server mode is not part of this build.
  table.add({"get_windows_power_status", {}, CommandKind::Sync, [](const CallArgs&) -> Result<Json> {
               return Json{{"isWindows", false}};
             }});
  for (const char* name : {"configure_windows_power", "restore_windows_power"}) {
    table.add({name, {}, CommandKind::Sync, [](const CallArgs&) -> Result<Json> { return makeError("Windows only"); }});
  }
}

}  // namespace vexlo::power
