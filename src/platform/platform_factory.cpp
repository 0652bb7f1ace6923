#include "platform/platform.h"

#include <cstdlib>

#include "platform/credential_store_factory.h"
#include "platform/graphics_probe.h"
#include "system/app_data_dir.h"
#if !defined(_WIN32)
#include "platform/posix/local_socket_posix.h"
#include "platform/posix/process_posix.h"
#include "platform/posix/self_path_posix.h"
#include "platform/posix/user_home_posix.h"
#endif
#if defined(__APPLE__)
#include "platform/macos/clipboard_macos.h"
#include "platform/macos/power_macos.h"
#include "platform/macos/privacy_macos.h"
#include "platform/macos/system_info_macos.h"
#elif !defined(_WIN32)
#include "platform/linux/clipboard_linux.h"
#include "platform/linux/power_linux.h"
#include "platform/linux/privacy_linux.h"
#include "platform/linux/system_info_linux.h"
#endif
#include "provisioning/claude_credentials.h"
#include "runner/process_table.h"
#if defined(__APPLE__)
#include "platform/macos/process_table_macos.h"
#include "platform/macos/shutdown_macos.h"
#elif defined(_WIN32)
#include "platform/windows/process_table_windows.h"
#include "platform/windows/shutdown_windows.h"
#else
#include "platform/linux/process_table_linux.h"
#include "platform/posix/shutdown_signals_posix.h"
#endif
#if defined(__APPLE__)
#include "platform/macos/claude_credentials_macos.h"
#include "platform/macos/credential_store_macos.h"
#include "platform/macos/terminal_macos.h"
#elif defined(_WIN32)
#include "platform/windows/credential_store_windows.h"
#else
#include "platform/linux/credential_store_linux.h"
#include "platform/linux/terminal_linux.h"
#endif

namespace vexlo::platform {

namespace {

// The user database's home folder (USERPROFILE on Windows); empty when unknown.
std::filesystem::path accountHome(const base::EnvLookup& env) {
#if defined(_WIN32)
  auto profile = env("USERPROFILE");
  return profile ? std::filesystem::path(*profile) : std::filesystem::path();
#else
  (void)env;
  return accountHomeDir();
#endif
}

std::filesystem::path defaultAppDataDir(const base::EnvLookup& env) {
#if defined(__APPLE__)
  return system::resolveAppDataDir(system::DataDirLayout::MacOS, env, accountHome(env));
#elif defined(_WIN32)
  return system::resolveAppDataDir(system::DataDirLayout::Windows, env, accountHome(env));
#else
  return system::resolveAppDataDir(system::DataDirLayout::Xdg, env, accountHome(env));
#endif
}

}  // namespace

std::unique_ptr<Platform> makePlatform() {
  auto p = std::make_unique<Platform>();
  p->env = base::processEnv();
  p->home = [env = p->env] { return base::resolveHome(env, accountHome(env)); };
  p->appDataDir = defaultAppDataDir(p->env);
#if defined(__APPLE__)
  p->systemInfo = std::make_shared<MacSystemInfo>(systemProcessLauncher());
  p->clipboard = std::make_shared<MacClipboard>(systemProcessLauncher());
  p->privacy = std::make_shared<MacPrivacyAccess>(systemProcessLauncher(), p->home);
  p->power = std::make_shared<MacPowerManager>(systemProcessLauncher());
#elif !defined(_WIN32)
  p->systemInfo = std::make_shared<LinuxSystemInfo>();
  p->clipboard = std::make_shared<LinuxClipboard>(systemProcessLauncher(), p->env);
  p->privacy = std::make_shared<LinuxPrivacyAccess>(p->home);
  p->power = std::make_shared<LinuxPowerManager>(systemProcessLauncher(), p->env);
#endif
#if defined(__APPLE__)
  p->credentialStore = std::make_shared<KeychainCredentialStore>();
  p->claudeCredentials = std::make_shared<KeychainClaudeCredentials>(systemProcessLauncher());
  p->terminal = std::make_shared<MacTerminalLauncher>(systemProcessLauncher());
#elif defined(_WIN32)
  p->credentialStore = std::make_shared<WindowsCredentialStore>();
  p->claudeCredentials = std::make_shared<provisioning::FileClaudeCredentials>();
#else
  p->credentialStore = std::make_shared<SecretServiceCredentialStore>();
  p->claudeCredentials = std::make_shared<provisioning::FileClaudeCredentials>();
  p->terminal =
      std::make_shared<LinuxTerminalLauncher>(systemProcessLauncher(), LinuxTerminalLauncher::pathFinder(p->env));
#endif
#if defined(__APPLE__)
  p->processes = std::make_shared<MacProcessTable>();
  p->shutdownRequests = std::make_shared<MacShutdownRequests>();
#elif defined(_WIN32)
  p->processes = std::make_shared<WindowsProcessTable>();
  p->shutdownRequests = std::make_shared<WindowsShutdownRequests>();
#else
  p->processes = std::make_shared<LinuxProcessTable>();
  p->shutdownRequests = std::make_shared<PosixShutdownSignals>();
#endif
  return p;
}

std::shared_ptr<provisioning::CredentialStore> makeCredentialStore(std::chrono::milliseconds callLimit) {
#if defined(__APPLE__)
  (void)callLimit;
  return std::make_shared<KeychainCredentialStore>();
#elif defined(_WIN32)
  (void)callLimit;
  return std::make_shared<WindowsCredentialStore>();
#else
  return std::make_shared<SecretServiceCredentialStore>(callLimit);
#endif
}

std::shared_ptr<approval::LocalSockets> makeLocalSockets(const base::EnvLookup& env) {
#if defined(_WIN32)
  (void)env;
  return nullptr;
#else
  return std::make_shared<PosixLocalSockets>(privateRuntimeDir(env("XDG_RUNTIME_DIR")));
#endif
}

std::string currentExecutable() {
#if defined(_WIN32)
  return {};
#else
  return selfExecutablePath();
#endif
}

GraphicsProbe probeGraphics() {
#if defined(__linux__)
  return probeRenderNodes("/dev/dri", std::getenv("LIBGL_ALWAYS_SOFTWARE"));  // NOLINT(concurrency-mt-unsafe)
#else
  // macOS and Windows draw through a hardware-backed compositor nearly
  // everywhere; the rare machine without one has the override.
  return {GpuPresence::Unknown, "no probe on this OS"};
#endif
}

}  // namespace vexlo::platform
