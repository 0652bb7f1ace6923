#pragma once
// Full Disk Access: touching the guarded stores makes macOS list the app in
// the Full Disk Access pane; System Settings is opened with `open`.

#include "base/env.h"
#include "base/process.h"
#include "system/privacy_access.h"

namespace vexlo::platform {

class MacPrivacyAccess final : public system::PrivacyAccess {
 public:
  MacPrivacyAccess(base::ProcessLauncher& launcher, base::HomeLookup home)
      : m_launcher(launcher), m_home(std::move(home)) {}
  bool requestFileAccess() override;
  Status openFullDiskAccessSettings() override;

 private:
  base::ProcessLauncher& m_launcher;
  base::HomeLookup m_home;
};

}  // namespace vexlo::platform
