#pragma once

#include "system/command_runner.h"
#include "system/system_info.h"

namespace vexlo::platform {

class MacSystemInfo final : public system::SystemInfo {
 public:
  explicit MacSystemInfo(system::CommandRunner& runner) : m_runner(runner) {}
  [[nodiscard]] std::string osName() const override { return "macos"; }
  // What the `hostname` tool prints (the name users see in the terminal).
  Result<std::string> hostname() override;
  // The per-user folder under /var/folders that macOS assigns.
  [[nodiscard]] std::filesystem::path defaultTempDir() const override;

 private:
  system::CommandRunner& m_runner;
};

}  // namespace vexlo::platform
