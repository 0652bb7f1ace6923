/*
 * Each tick measures the time since the previous tick and subtracts the thread's time spent
 * waiting for a CPU. It keeps the longest gap and the longest sleep outside the event loop, and
 * reports each new record that is above its threshold.
 */
#include "shell/ui_watchdog.h"

#include <algorithm>
#include <fstream>

namespace vexlo::shell {

using std::chrono::duration_cast;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

UiWatchdog::UiWatchdog(Clock clock, Times times, Report report)
    : m_clock(std::move(clock)), m_times(std::move(times)), m_report(std::move(report)) {}

void UiWatchdog::tick() {
  const auto now = m_clock();
  // Without a Times function the totals stay zero: the gap is then the raw clock interval, and the
  // wait is whatever exceeds one interval.
  const ThreadTimes times = m_times ? m_times() : ThreadTimes{};
  if (m_last) {
    const auto waitedForCpu = duration_cast<milliseconds>(times.waitingForCpu - m_lastTimes.waitingForCpu);
    const auto running = duration_cast<milliseconds>(times.running - m_lastTimes.running);
    // Example: ticks 500 ms apart, with 50 ms on a run queue and 150 ms running, give a gap of 450
    // ms and a wait of 450 - 150 - 100 = 200 ms; both are reported.
    const auto gap = duration_cast<milliseconds>(now - *m_last) - waitedForCpu;
    // The event loop sleeps at most one interval between two ticks; sleep
    // beyond that was spent somewhere else.
    const auto asleepElsewhere = std::max(milliseconds(0), gap - running - kInterval);
    if (gap > m_longestGap) {
      m_longestGap = gap;
      if (gap > kReportGapAbove && m_report) {
        m_report("[Watchdog] Longest UI-thread gap so far: " + std::to_string(gap.count()) + " ms (ticks every " +
                 std::to_string(kInterval.count()) + " ms; running " + std::to_string(running.count()) + " ms)");
      }
    }
    if (asleepElsewhere > m_longestWait) {
      m_longestWait = asleepElsewhere;
      if (asleepElsewhere > kReportWaitAbove && m_report) {
        m_report("[Watchdog] Longest UI-thread wait so far: " + std::to_string(asleepElsewhere.count()) +
                 " ms asleep outside the event loop");
      }
    }
  }
  m_last = now;
  m_lastTimes = times;
}

// Time on the CPU, then time on a run queue, both in nanoseconds.
ThreadTimes currentThreadTimes() {
  std::ifstream stat("/proc/thread-self/schedstat");
  long long running = 0;
  long long waiting = 0;
  // A missing or unreadable file yields zero totals, the same as a system without this accounting.
  if (!(stat >> running >> waiting)) return {};
  return {nanoseconds(running), nanoseconds(waiting)};
}

}  // namespace vexlo::shell
