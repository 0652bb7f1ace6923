#pragma once
// The OS services the core uses, one interface each (declared beside the
// subsystem that uses it). `makePlatform` in platform_factory.cpp is the only
// place that picks the Linux, macOS or Windows implementation.

#include <filesystem>
#include <memory>
#include <string>

#include "base/env.h"

namespace vexlo::base {
class ProcessLauncher;
}  // namespace vexlo::base

namespace vexlo::provisioning {
class CredentialStore;
class ClaudeCredentials;
class TerminalLauncher;
}  // namespace vexlo::provisioning

namespace vexlo::system {
class SystemInfo;
class Clipboard;
class PrivacyAccess;
}  // namespace vexlo::system

namespace vexlo::power {
class PowerManager;
}  // namespace vexlo::power

namespace vexlo::runner {
class ProcessTable;
}  // namespace vexlo::runner
namespace vexlo::approval {
class LocalSockets;
}  // namespace vexlo::approval

namespace vexlo::platform {

class ShutdownRequests;

struct Platform {
  // Per-user application data folder of this OS for the product's bundle id.
  std::filesystem::path appDataDir;
  // The process environment, and the user's home folder by base::resolveHome's
  // rule (HOME when absolute, else the user database's entry, else an error).
  base::EnvLookup env;
  base::HomeLookup home;

  // Local system services: host facts, copied files, privacy controls.
  std::shared_ptr<system::SystemInfo> systemInfo;
  std::shared_ptr<system::Clipboard> clipboard;
  std::shared_ptr<system::PrivacyAccess> privacy;
  // Keep-awake: sleep holds and the energy settings shortcut.
  std::shared_ptr<power::PowerManager> power;

  // Provisioning: the OS secret store (our API key), Claude Code's own login
  // store, and a terminal window for `claude login`.
  std::shared_ptr<provisioning::CredentialStore> credentialStore;
  std::shared_ptr<provisioning::ClaudeCredentials> claudeCredentials;
  std::shared_ptr<provisioning::TerminalLauncher> terminal;

  // Runner: processes by id and start time (runs an earlier instance left).
  std::shared_ptr<runner::ProcessTable> processes;
  // The OS asking the program to end (signals, the end of the session, the
  // dock's Quit); only the desktop program starts listening.
  std::shared_ptr<ShutdownRequests> shutdownRequests;
};

std::unique_ptr<Platform> makePlatform();

// The approval door's private sockets (null where this OS has none yet);
// `env` tells where the user's runtime folder is.
std::shared_ptr<approval::LocalSockets> makeLocalSockets(const base::EnvLookup& env);

// The absolute path of this program (the MCP helper runs it again); empty
// when the OS does not say.
std::string currentExecutable();

// Starts real programs on this OS; lives for the whole process.
base::ProcessLauncher& systemProcessLauncher();

}  // namespace vexlo::platform
