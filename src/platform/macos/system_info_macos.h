#pragma once

#include "base/process.h"
#include "system/system_info.h"

namespace vexlo::platform {

class MacSystemInfo final : public system::SystemInfo {
 public:
  explicit MacSystemInfo(base::ProcessLauncher& launcher) : m_launcher(launcher) {}
  [[nodiscard]] std::string osName() const override { return "macos"; }
  // What the `hostname` tool prints (the name users see in the terminal).
  Result<std::string> hostname() override;
  // The per-user folder under /var/folders that macOS assigns.
  [[nodiscard]] std::filesystem::path defaultTempDir() const override;

 private:
  base::ProcessLauncher& m_launcher;
};

}  // namespace vexlo::platform
