#pragma once
// Linux has no Full Disk Access: the request only reports whether the
// Documents folder can be listed, and there is no list to open.

#include "system/env_lookup.h"
#include "system/privacy_access.h"

namespace vexlo::platform {

class LinuxPrivacyAccess final : public system::PrivacyAccess {
 public:
  explicit LinuxPrivacyAccess(system::EnvLookup env) : m_env(std::move(env)) {}
  bool requestFileAccess() override;
  Status openFullDiskAccessSettings() override;

 private:
  system::EnvLookup m_env;
};

}  // namespace vexlo::platform
