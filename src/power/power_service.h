#pragma once
// Keeping the machine awake for as long as the host runs, so that mobile
// clients can reach it.

#include <atomic>
#include <iosfwd>

namespace vexlo::power {

class PowerManager;

// True once the idle-sleep hold was granted; never set back.
extern std::atomic<bool> ASSERTION_ACTIVE;  // NOLINT(readability-identifier-naming): the product's name for it

inline constexpr const char* kIdleSleepReason = "vexlo: Maintaining network connection for mobile clients";
inline constexpr const char* kSystemSleepReason = "vexlo: Server mode - keeping alive on AC power";

// Called once by the shell's setup hook on the main thread. Begins the
// process activity, then asks for the idle-sleep and the system-sleep holds,
// printing a "[Power]" line for each outcome. Never fails; without a power
// service (null) it prints the refusal and leaves the flag false.
void preventSleep(PowerManager* power);

// The same against a given flag and streams.
void preventSleep(PowerManager* power, std::atomic<bool>& active, std::ostream& out, std::ostream& err);

}  // namespace vexlo::power
