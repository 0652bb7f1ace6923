#pragma once
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

#include "base/env.h"
#include "core/command_table.h"

namespace vexlo::base {
class ProcessLauncher;
}
namespace vexlo::http {
class Client;
}

namespace vexlo::provisioning {

class CredentialStore;
class ClaudeCredentials;
class TerminalLauncher;

// What the commands reach outside the process. A missing service makes the
// commands that need it fail with a clear error.
struct Services {
  std::filesystem::path appDataDir;
  // The environment and the home folder; unset: the process environment and
  // HOME alone.
  base::EnvLookup env;
  base::HomeLookup home;
  std::shared_ptr<CredentialStore> credentialStore;
  std::shared_ptr<ClaudeCredentials> claudeCredentials;
  std::shared_ptr<TerminalLauncher> terminal;
  std::shared_ptr<http::Client> http;
  base::ProcessLauncher* launcher = nullptr;
  // The pause after opening the login terminal; tests skip it.
  std::function<void(std::chrono::milliseconds)> sleep;
  // Overrides the Node.js probe of the installation (tests).
  std::function<bool()> nodeProbe;
};

// Adds this subsystem's commands to the host's table.
void registerCommands(core::CommandTable& table, const Services& services);

}  // namespace vexlo::provisioning
