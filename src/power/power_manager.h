#pragma once
// The operating system's sleep control. Both requests are held until the
// process ends; there is no release.

#include <cstdint>
#include <string>

#include "base/result.h"

namespace vexlo::power {

class PowerManager {
 public:
  virtual ~PowerManager() = default;
  // Marks the process as doing user-visible work so the system does not
  // throttle it (macOS App Nap); nothing where no such thing exists.
  virtual void beginActivity() = 0;
  // Keeps the machine from sleeping when the user is idle. The value is the
  // system's identifier for the hold; the error is the system's refusal,
  // already in this system's usual form (a return code, a D-Bus error).
  virtual Result<std::uint64_t> preventIdleSleep(const std::string& reason) = 0;
  // Keeps the machine from sleeping at all (on mains power where the system
  // distinguishes). Same values as above.
  virtual Result<std::uint64_t> preventSystemSleep(const std::string& reason) = 0;
  // Opens the system's energy settings without waiting; the error is the
  // cause only.
  virtual Status openEnergySettings() = 0;
};

}  // namespace vexlo::power
