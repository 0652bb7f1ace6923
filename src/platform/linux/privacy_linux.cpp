/*
 * Answers the access request by probing whether Documents under the home folder can be listed;
 * without a home directory the answer is false.
 */
#include "platform/linux/privacy_linux.h"

#include <filesystem>

#include "system/folder_probe.h"

namespace vexlo::platform {

bool LinuxPrivacyAccess::requestFileAccess() {
  auto home = m_home();
  return home && system::canListFolder(*home / "Documents");
}

Status LinuxPrivacyAccess::openFullDiskAccessSettings() {
  return makeError("Full Disk Access is a macOS setting; this system has no such list");
}

}  // namespace vexlo::platform
