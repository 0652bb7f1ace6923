#pragma once
// Processes by id and creation time on Windows. Windows has no polite stop
// for a program without a window or a shared console, so both stop kinds
// terminate.

#include "runner/process_table.h"

namespace vexlo::platform {

class WindowsProcessTable final : public runner::ProcessTable {
 public:
  [[nodiscard]] std::uint32_t selfPid() const override;
  [[nodiscard]] std::optional<std::string> startTime(std::uint32_t pid) const override;
  bool signal(std::uint32_t pid, const std::string& startTime, runner::StopSignal signal) override;
  bool waitGone(std::uint32_t pid, const std::string& startTime, std::chrono::milliseconds limit) override;
};

}  // namespace vexlo::platform
