#include "power/power_commands.h"

#include <gtest/gtest.h>

#include "command_call.h"
#include "power/power_manager.h"

namespace vexlo::power {
namespace {

using testing::callCommand;

class SettingsOnlyPower final : public PowerManager {
 public:
  Status opened = okStatus();
  void beginActivity() override {}
  Result<std::uint64_t> preventIdleSleep(const std::string&) override { return makeError("unused"); }
  Result<std::uint64_t> preventSystemSleep(const std::string&) override { return makeError("unused"); }
  Status openEnergySettings() override { return opened; }
};

TEST(PowerCommands, SleepStatusReadsTheFlagEachTime) {
  std::atomic<bool> active{false};
  core::CommandTable table;
  registerCommands(table, Services{nullptr, &active});
  EXPECT_EQ(*callCommand(table, "get_sleep_status"), (Json{{"active", false}}));
  active.store(true);
  EXPECT_EQ(*callCommand(table, "get_sleep_status"), (Json{{"active", true}}));
}

TEST(PowerCommands, EnergySettingsErrorsCarryTheContext) {
  std::atomic<bool> active{false};
  SettingsOnlyPower power;
  core::CommandTable table;
  registerCommands(table, Services{&power, &active});
  EXPECT_EQ(*callCommand(table, "open_energy_settings"), Json(nullptr));
  power.opened = makeError("no desktop power settings program could be started");
  auto failed = callCommand(table, "open_energy_settings");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Failed to open energy settings: no desktop power settings program could be started");

  core::CommandTable bare;
  registerCommands(bare, Services{nullptr, &active});
  auto missing = callCommand(bare, "open_energy_settings");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().rfind("Failed to open energy settings: ", 0), 0u);
}

TEST(PowerCommands, WindowsServerModeDoesNotApplyHere) {
  std::atomic<bool> active{true};
  core::CommandTable table;
  registerCommands(table, Services{nullptr, &active});
  EXPECT_EQ(*callCommand(table, "get_windows_power_status"), (Json{{"isWindows", false}}));
  for (const char* name : {"configure_windows_power", "restore_windows_power"}) {
    auto answer = callCommand(table, name);
    ASSERT_FALSE(answer) << name;
    EXPECT_EQ(answer.error(), "Windows only") << name;
  }
}

}  // namespace
}  // namespace vexlo::power
