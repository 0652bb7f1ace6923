/*
 * Asks the power service at start-up for process activity and two sleep holds, printing a line for
 * each outcome. Only the idle hold is recorded in the flag.
 */
#include "power/power_service.h"

#include <iostream>

#include "power/power_manager.h"

namespace vexlo::power {

std::atomic<bool> ASSERTION_ACTIVE{false};  // NOLINT(readability-identifier-naming)

// The short form binds the global flag and the standard streams.
void preventSleep(PowerManager* power) { preventSleep(power, ASSERTION_ACTIVE, std::cout, std::cerr); }

void preventSleep(PowerManager* power, std::atomic<bool>& active, std::ostream& out, std::ostream& err) {
  if (power == nullptr) {
    err << "[Power] Failed to create idle sleep assertion: no power management on this system" << std::endl;
    return;
  }
  power->beginActivity();

  auto idle = power->preventIdleSleep(kIdleSleepReason);
  if (idle) {
    // Only a granted idle hold sets the flag; the system hold's outcome is printed but never
    // stored.
    active.store(true);
    out << "[Power] Idle sleep prevention active (assertion_id=" << *idle << ")" << std::endl;
  } else {
    err << "[Power] Failed to create idle sleep assertion: " << idle.error() << std::endl;
  }

  auto system = power->preventSystemSleep(kSystemSleepReason);
  if (system) {
    out << "[Power] System sleep prevention active on AC (assertion_id=" << *system << ")" << std::endl;
  } else {
    err << "[Power] System sleep assertion not available (expected on battery): " << system.error() << std::endl;
  }
}

}  // namespace vexlo::power
