#pragma once
// Full Disk Access: touching the guarded stores makes macOS list the app in
// the Full Disk Access pane; System Settings is opened with `open`.

#include "system/command_runner.h"
#include "system/env_lookup.h"
#include "system/privacy_access.h"

namespace vexlo::platform {

class MacPrivacyAccess final : public system::PrivacyAccess {
 public:
  MacPrivacyAccess(system::CommandRunner& runner, system::EnvLookup env) : m_runner(runner), m_env(std::move(env)) {}
  bool requestFileAccess() override;
  Status openFullDiskAccessSettings() override;

 private:
  system::CommandRunner& m_runner;
  system::EnvLookup m_env;
};

}  // namespace vexlo::platform
