#pragma once
// Processes by id and start time on Linux: /proc/PID/stat's start time
// (clock ticks since boot) with the boot's id, so neither a reused id nor a
// later boot matches; signals go through a pidfd opened before the check,
// which can reach no other process.

#include "runner/process_table.h"

namespace vexlo::platform {

class LinuxProcessTable final : public runner::ProcessTable {
 public:
  [[nodiscard]] std::uint32_t selfPid() const override;
  [[nodiscard]] std::optional<std::string> startTime(std::uint32_t pid) const override;
  bool signal(std::uint32_t pid, const std::string& startTime, runner::StopSignal signal) override;
  bool waitGone(std::uint32_t pid, const std::string& startTime, std::chrono::milliseconds limit) override;
};

}  // namespace vexlo::platform
