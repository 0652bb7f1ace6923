#pragma once
// A test build's check that the UI thread never waits: a timer on the UI
// thread ticks every `kInterval`, and the longest gap between two ticks is
// how long the thread was kept from its event loop (plus one interval). Time
// the thread spent ready but waiting for a CPU (a loaded machine) is not the
// program's doing and is left out. Each new longest gap is printed as one
// line, which the end-to-end walks and the idle benchmark read from the
// program's output:
//   [Watchdog] Longest UI-thread gap so far: 412 ms (ticks every 100 ms, ...)
// Qt-free; ui_watchdog_timer.cpp drives it from a Qt timer.

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace vexlo::shell {

class UiWatchdog {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  // The calling thread's total time spent ready to run but waiting for a
  // CPU; empty where the system does not tell.
  using CpuWait = std::function<std::chrono::nanoseconds()>;
  using Report = std::function<void(const std::string& line)>;

  static constexpr std::chrono::milliseconds kInterval{100};
  // Gaps this close to the interval are timer jitter, not worth a line.
  static constexpr std::chrono::milliseconds kReportAbove{kInterval + std::chrono::milliseconds(20)};

  UiWatchdog(Clock clock, CpuWait cpuWait, Report report);

  // Called by the timer on the UI thread. The first tick only sets the
  // baseline: the time before the event loop ran is start-up, not a stall.
  void tick();

  [[nodiscard]] std::chrono::milliseconds longestGap() const { return m_longest; }

 private:
  Clock m_clock;
  CpuWait m_cpuWait;
  Report m_report;
  std::optional<std::chrono::steady_clock::time_point> m_last;
  std::chrono::nanoseconds m_lastCpuWait{0};
  std::chrono::milliseconds m_longest{0};
};

// The line printed for a new longest gap, which left out `cpuWait`.
std::string watchdogLine(std::chrono::milliseconds gap, std::chrono::milliseconds cpuWait);

// This thread's CPU wait from /proc/thread-self/schedstat; zero where it
// cannot be read.
std::chrono::nanoseconds threadCpuWait();

}  // namespace vexlo::shell
