#include <cstdlib>

#include "platform/platform.h"
#include "base/process.h"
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
  constexpr const char* kBundleId = "com.vexlo.desktop";
#if defined(__APPLE__)
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home ? home : "") / "Library" / "Application Support" / kBundleId;
#elif defined(_WIN32)
  const char* appData = std::getenv("APPDATA");
  return std::filesystem::path(appData ? appData : "") / kBundleId;
#else
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg != nullptr && *xdg == '/') return std::filesystem::path(xdg) / kBundleId;
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home ? home : "") / ".local" / "share" / kBundleId;
#endif
}

}  // namespace

std::unique_ptr<Platform> makePlatform() {
  auto p = std::make_unique<Platform>();
  p->appDataDir = defaultAppDataDir();
#if defined(__APPLE__)
  p->credentialStore = std::make_shared<KeychainCredentialStore>();
  p->claudeCredentials = std::make_shared<KeychainClaudeCredentials>(base::systemProcessLauncher());
  p->terminal = std::make_shared<MacTerminalLauncher>(base::systemProcessLauncher());
#elif defined(_WIN32)
  p->credentialStore = std::make_shared<WindowsCredentialStore>();
  p->claudeCredentials = std::make_shared<provisioning::FileClaudeCredentials>();
#else
  p->credentialStore = std::make_shared<SecretServiceCredentialStore>();
  p->claudeCredentials = std::make_shared<provisioning::FileClaudeCredentials>();
  p->terminal = std::make_shared<LinuxTerminalLauncher>(base::systemProcessLauncher());
#endif
  return p;
}

}  // namespace vexlo::platform
