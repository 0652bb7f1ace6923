#pragma once
// A test build's check that the UI thread never waits: a timer on the UI
// thread ticks every `kInterval`, and the longest gap between two ticks is
// how long the thread was kept from its event loop (plus one interval). Each
// new longest gap is printed as one line, which the end-to-end walks and the
// idle benchmark read from the program's output:
//   [Watchdog] Longest UI-thread gap so far: 412 ms (ticks every 100 ms)
// Qt-free; ui_watchdog_timer.cpp drives it from a Qt timer.

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace vexlo::shell {

class UiWatchdog {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  using Report = std::function<void(const std::string& line)>;

  static constexpr std::chrono::milliseconds kInterval{100};
  // Gaps this close to the interval are timer jitter, not worth a line.
  static constexpr std::chrono::milliseconds kReportAbove{kInterval + std::chrono::milliseconds(20)};

  UiWatchdog(Clock clock, Report report);

  // Called by the timer on the UI thread. The first tick only sets the
  // baseline: the time before the event loop ran is start-up, not a stall.
  void tick();

  [[nodiscard]] std::chrono::milliseconds longestGap() const { return m_longest; }

 private:
  Clock m_clock;
  Report m_report;
  std::optional<std::chrono::steady_clock::time_point> m_last;
  std::chrono::milliseconds m_longest{0};
};

// The line printed for a new longest gap.
std::string watchdogLine(std::chrono::milliseconds gap);

}  // namespace vexlo::shell
