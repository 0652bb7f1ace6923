#include "shell/ui_watchdog.h"

#include <fstream>

namespace vexlo::shell {

using std::chrono::duration_cast;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

UiWatchdog::UiWatchdog(Clock clock, CpuWait cpuWait, Report report)
    : m_clock(std::move(clock)), m_cpuWait(std::move(cpuWait)), m_report(std::move(report)) {}

void UiWatchdog::tick() {
  const auto now = m_clock();
  const nanoseconds cpuWait = m_cpuWait ? m_cpuWait() : nanoseconds(0);
  if (m_last) {
    const auto waited = duration_cast<milliseconds>(cpuWait - m_lastCpuWait);
    const auto gap = duration_cast<milliseconds>(now - *m_last) - waited;
    if (gap > m_longest) {
      m_longest = gap;
      if (gap > kReportAbove && m_report) m_report(watchdogLine(gap, waited));
    }
  }
  m_last = now;
  m_lastCpuWait = cpuWait;
}

std::string watchdogLine(milliseconds gap, milliseconds cpuWait) {
  return "[Watchdog] Longest UI-thread gap so far: " + std::to_string(gap.count()) + " ms (ticks every " +
         std::to_string(UiWatchdog::kInterval.count()) + " ms, not counting " + std::to_string(cpuWait.count()) +
         " ms spent waiting for a CPU)";
}

// The second field is the time spent on a run queue, in nanoseconds.
nanoseconds threadCpuWait() {
  std::ifstream stat("/proc/thread-self/schedstat");
  long long running = 0;
  long long waiting = 0;
  if (!(stat >> running >> waiting)) return nanoseconds(0);
  return nanoseconds(waiting);
}

}  // namespace vexlo::shell
