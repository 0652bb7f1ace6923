#pragma once
// A test build's check that the UI thread never waits: a timer on the UI
// thread ticks every `kInterval`, and a gap between two ticks longer than
// that is time the thread was kept from its event loop. The gap is split by
// what the thread did meanwhile, from the system's per-thread accounting:
//   - ready but waiting for a CPU (a loaded machine): left out entirely;
//   - running: the engine's and the program's own work, a speed figure for
//     the benchmarks;
//   - asleep outside the event loop beyond one interval: waiting on something
//     else (another program, D-Bus, a lock, the disk). This is what must
//     never happen on the UI thread.
// Each new longest gap and each new longest wait is printed as one line,
// which the end-to-end walks and the idle benchmark read from the output:
//   [Watchdog] Longest UI-thread gap so far: 412 ms (ticks every 100 ms; running 300 ms)
//   [Watchdog] Longest UI-thread wait so far: 1830 ms asleep outside the event loop
// Qt-free; ui_watchdog_timer.cpp drives it from a Qt timer.

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace vexlo::shell {

// The calling thread's totals so far, as the system counts them.
struct ThreadTimes {
  std::chrono::nanoseconds running{0};
  std::chrono::nanoseconds waitingForCpu{0};
};

class UiWatchdog {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  // Empty, or all zero where the system does not tell.
  using Times = std::function<ThreadTimes()>;
  using Report = std::function<void(const std::string& line)>;

  static constexpr std::chrono::milliseconds kInterval{100};
  // Gaps this close to the interval are timer jitter, not worth a line.
  static constexpr std::chrono::milliseconds kReportGapAbove{kInterval + std::chrono::milliseconds(20)};
  static constexpr std::chrono::milliseconds kReportWaitAbove{20};

  UiWatchdog(Clock clock, Times times, Report report);

  // Called by the timer on the UI thread. The first tick only sets the
  // baseline: the time before the event loop ran is start-up, not a stall.
  void tick();

  // Excluding the time spent waiting for a CPU.
  [[nodiscard]] std::chrono::milliseconds longestGap() const { return m_longestGap; }
  [[nodiscard]] std::chrono::milliseconds longestWait() const { return m_longestWait; }

 private:
  Clock m_clock;
  Times m_times;
  Report m_report;
  std::optional<std::chrono::steady_clock::time_point> m_last;
  ThreadTimes m_lastTimes;
  std::chrono::milliseconds m_longestGap{0};
  std::chrono::milliseconds m_longestWait{0};
};

// This thread's totals from /proc/thread-self/schedstat; zero where it
// cannot be read.
ThreadTimes currentThreadTimes();

}  // namespace vexlo::shell
