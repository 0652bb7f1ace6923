#pragma once
// IOKit power assertions and the process activity (power_macos.mm).

#include "base/process.h"
#include "power/power_manager.h"

namespace vexlo::platform {

class MacPowerManager final : public power::PowerManager {
 public:
  explicit MacPowerManager(base::ProcessLauncher& launcher) : m_launcher(launcher) {}
  // NSProcessInfo activity: user-initiated work, idle system sleep disabled.
  void beginActivity() override;
  // "PreventUserIdleSystemSleep", level on.
  Result<std::uint64_t> preventIdleSleep(const std::string& reason) override;
  // "PreventSystemSleep", level on (honoured on AC power only).
  Result<std::uint64_t> preventSystemSleep(const std::string& reason) override;
  // System Settings, Battery pane.
  Status openEnergySettings() override;

 private:
  base::ProcessLauncher& m_launcher;
};

}  // namespace vexlo::platform
