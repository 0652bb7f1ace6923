/*
 * Linux system facts: the fixed name "linux", the kernel's hostname, and /tmp as the default
 * temporary folder.
 */
#pragma once

#include "system/system_info.h"

namespace vexlo::platform {

class LinuxSystemInfo final : public system::SystemInfo {
 public:
  [[nodiscard]] std::string osName() const override { return "linux"; }
  Result<std::string> hostname() override;
  [[nodiscard]] std::filesystem::path defaultTempDir() const override { return "/tmp"; }
};

}  // namespace vexlo::platform
