#pragma once
// Full Disk Access: touching the guarded stores makes macOS list the app in
// the Full Disk Access pane; System Settings is opened with `open`.

#include "base/process.h"
#include "system/env_lookup.h"
#include "system/privacy_access.h"

namespace vexlo::platform {

class MacPrivacyAccess final : public system::PrivacyAccess {
 public:
  MacPrivacyAccess(base::ProcessLauncher& launcher, system::EnvLookup env)
      : m_launcher(launcher), m_env(std::move(env)) {}
  bool requestFileAccess() override;
  Status openFullDiskAccessSettings() override;

 private:
  base::ProcessLauncher& m_launcher;
  system::EnvLookup m_env;
};

}  // namespace vexlo::platform
