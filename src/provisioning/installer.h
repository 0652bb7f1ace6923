#pragma once
// One-click installation for the current user, without administrator rights
// or a terminal: Node.js when none is found, then Claude Code through
// Anthropic's install script, then Claude Code's permission-skipping setting.
// Every line the installers print goes to the page as it arrives.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/process.h"
#include "base/result.h"
#include "core/event_sink.h"

namespace vexlo::provisioning {

struct InstallerConfig {
  std::string nodeDistributionBase;
  std::string claudeInstallBase;
  // Overrides the Node.js probe (tests); unset runs the probe script.
  std::function<bool()> nodeProbe;
  // Where Claude Code's settings are; empty (unknown) skips that step.
  std::filesystem::path home;
};

class Installer {
 public:
  Installer(base::ProcessLauncher& launcher, InstallerConfig config);

  // The whole sequence; "installed" or an error text. Sends setup events
  // ("progress" / "done") on `events`.
  Result<Json> install(core::EventSink& events);

  // Runs one step; true when it exited with status 0. Errors:
  // "Failed to start installer: ..." and "Installer failed: ...".
  Result<bool> runStep(core::EventSink& events, const std::string& program, const std::vector<std::string>& args);

  bool isNodeInstalled();

 private:
  base::ProcessLauncher& m_launcher;
  InstallerConfig m_config;
};

Json progressEvent(const std::string& message);
Json doneEvent(bool success);

}  // namespace vexlo::provisioning
