#include <cstdlib>

#include "platform/platform.h"
#include "system/app_data_dir.h"
#if !defined(_WIN32)
#include "platform/posix/process_posix.h"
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

std::filesystem::path defaultAppDataDir() {
#if defined(__APPLE__)
  return system::resolveAppDataDir(system::DataDirLayout::MacOS, system::processEnv(), accountHomeDir());
#elif defined(_WIN32)
  return system::resolveAppDataDir(system::DataDirLayout::Windows, system::processEnv(), {});
#else
  return system::resolveAppDataDir(system::DataDirLayout::Xdg, system::processEnv(), accountHomeDir());
#endif
}

std::filesystem::path defaultHomeDir() {
  auto home = system::processEnv()("HOME");
  if (home && std::filesystem::path(*home).is_absolute()) return *home;
#if defined(_WIN32)
  auto profile = system::processEnv()("USERPROFILE");
  if (profile && std::filesystem::path(*profile).is_absolute()) return *profile;
  return {};
#else
  return accountHomeDir();
#endif
}

}  // namespace

std::unique_ptr<Platform> makePlatform() {
  auto p = std::make_unique<Platform>();
  p->appDataDir = defaultAppDataDir();
  p->homeDir = defaultHomeDir();
#if defined(__APPLE__)
  p->systemInfo = std::make_shared<MacSystemInfo>(systemProcessLauncher());
  p->clipboard = std::make_shared<MacClipboard>(systemProcessLauncher());
  p->privacy = std::make_shared<MacPrivacyAccess>(systemProcessLauncher(), system::processEnv());
  p->power = std::make_shared<MacPowerManager>(systemProcessLauncher());
#elif !defined(_WIN32)
  p->systemInfo = std::make_shared<LinuxSystemInfo>();
  p->clipboard = std::make_shared<LinuxClipboard>(systemProcessLauncher(), system::processEnv());
  p->privacy = std::make_shared<LinuxPrivacyAccess>(system::processEnv());
  p->power = std::make_shared<LinuxPowerManager>(systemProcessLauncher(), system::processEnv());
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
  p->terminal = std::make_shared<LinuxTerminalLauncher>(systemProcessLauncher());
#endif
  return p;
}

}  // namespace vexlo::platform
