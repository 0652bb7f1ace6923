#include "platform/linux/privacy_linux.h"

#include <filesystem>

#include "platform/posix/user_home_posix.h"
#include "system/folder_probe.h"

namespace vexlo::platform {

bool LinuxPrivacyAccess::requestFileAccess() {
  auto home = m_env("HOME");
  const std::filesystem::path base = home && !home->empty() ? std::filesystem::path(*home) : accountHomeDir();
  if (base.empty()) return false;
  return system::canListFolder(base / "Documents");
}

Status LinuxPrivacyAccess::openFullDiskAccessSettings() {
  return makeError("Full Disk Access is a macOS setting; this system has no such list");
}

}  // namespace vexlo::platform
