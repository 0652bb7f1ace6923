#include "platform/macos/privacy_macos.h"

#include <string>

#include "system/folder_probe.h"

namespace vexlo::platform {

bool MacPrivacyAccess::requestFileAccess() {
  const auto folder = m_home();
  if (!folder) return false;
  const std::string home = folder->string();
  for (const char* store : {"/Library/Mail", "/Library/Messages", "/Library/Safari"}) {
    (void)system::canListFolder(home + store);
  }
  return system::canListFolder(home + "/Documents");
}

Status MacPrivacyAccess::openFullDiskAccessSettings() {
  auto opened = base::spawnDetached(
      m_launcher, base::ProcessSpec::fromArgv(
                      {"open", "x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles"}));
  if (!opened) return Error{opened.error()};
  return okStatus();
}

}  // namespace vexlo::platform
