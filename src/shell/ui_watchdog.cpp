#include "shell/ui_watchdog.h"

namespace vexlo::shell {

UiWatchdog::UiWatchdog(Clock clock, Report report) : m_clock(std::move(clock)), m_report(std::move(report)) {}

void UiWatchdog::tick() {
  const auto now = m_clock();
  if (m_last) {
    const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(now - *m_last);
    if (gap > m_longest) {
      m_longest = gap;
      if (gap > kReportAbove && m_report) m_report(watchdogLine(gap));
    }
  }
  m_last = now;
}

std::string watchdogLine(std::chrono::milliseconds gap) {
  return "[Watchdog] Longest UI-thread gap so far: " + std::to_string(gap.count()) + " ms (ticks every " +
         std::to_string(UiWatchdog::kInterval.count()) + " ms)";
}

}  // namespace vexlo::shell
