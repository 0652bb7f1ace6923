#pragma once
// Sleep control through systemd-logind's Inhibit call on the system bus
// (libsystemd's sd-bus). An inhibitor lasts as long as we keep the file
// descriptor logind hands back; we keep them until this object is destroyed,
// which is at process exit.

#include <mutex>
#include <vector>

#include "base/env.h"
#include "base/process.h"
#include "power/power_manager.h"

namespace vexlo::platform {

class LinuxPowerManager final : public power::PowerManager {
 public:
  LinuxPowerManager(base::ProcessLauncher& launcher, base::EnvLookup env)
      : m_launcher(launcher), m_env(std::move(env)) {}
  ~LinuxPowerManager() override;
  LinuxPowerManager(const LinuxPowerManager&) = delete;
  LinuxPowerManager& operator=(const LinuxPowerManager&) = delete;

  void beginActivity() override {}
  // "idle:sleep" in block mode: neither the idle action nor a sleep happens.
  Result<std::uint64_t> preventIdleSleep(const std::string& reason) override;
  // "sleep" in block mode. Linux does not tie this to mains power.
  Result<std::uint64_t> preventSystemSleep(const std::string& reason) override;
  // The power page of the running desktop's settings program.
  Status openEnergySettings() override;

 private:
  Result<std::uint64_t> inhibit(const char* what, const std::string& why);

  base::ProcessLauncher& m_launcher;
  base::EnvLookup m_env;
  std::mutex m_mutex;
  std::vector<int> m_heldFds;
};

}  // namespace vexlo::platform
