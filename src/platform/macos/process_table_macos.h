#pragma once
// Processes by id and start time on macOS (proc_pidinfo's BSD record).

#include "runner/process_table.h"

namespace vexlo::platform {

class MacProcessTable final : public runner::ProcessTable {
 public:
  [[nodiscard]] std::uint32_t selfPid() const override;
  [[nodiscard]] std::optional<std::string> startTime(std::uint32_t pid) const override;
  bool signal(std::uint32_t pid, const std::string& startTime, runner::StopSignal signal) override;
  bool waitGone(std::uint32_t pid, const std::string& startTime, std::chrono::milliseconds limit) override;
};

}  // namespace vexlo::platform
