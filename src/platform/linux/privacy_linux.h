#pragma once
// Linux has no Full Disk Access: the request only reports whether the
// Documents folder can be listed, and there is no list to open.

#include "base/env.h"
#include "system/privacy_access.h"

namespace vexlo::platform {

class LinuxPrivacyAccess final : public system::PrivacyAccess {
 public:
  explicit LinuxPrivacyAccess(base::HomeLookup home) : m_home(std::move(home)) {}
  bool requestFileAccess() override;
  Status openFullDiskAccessSettings() override;

 private:
  base::HomeLookup m_home;
};

}  // namespace vexlo::platform
