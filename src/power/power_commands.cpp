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
  // Opening the settings starts a program.
  table.add({"open_energy_settings",
             {},
             CommandKind::Async,
             [power](const CallArgs&) -> Result<Json> {
               if (power == nullptr) return makeError("Failed to open energy settings: not available on this system");
               if (auto opened = power->openEnergySettings(); !opened) {
                 return makeError("Failed to open energy settings: " + opened.error());
               }
               return Json(nullptr);
             },
             std::chrono::seconds(15)});
  // The Windows server mode is not part of this build. Where it is, changing
  // the power plan raises the system's elevation prompt, so both commands
  // wait for the person off the UI thread.
  table.add({"get_windows_power_status", {}, CommandKind::Sync, [](const CallArgs&) -> Result<Json> {
               return Json{{"isWindows", false}};
             }});
  for (const char* name : {"configure_windows_power", "restore_windows_power"}) {
    table.add({name,
               {},
               CommandKind::Async,
               [](const CallArgs&) -> Result<Json> { return makeError("Windows only"); },
               std::chrono::minutes(2)});
  }
}

}  // namespace vexlo::power
