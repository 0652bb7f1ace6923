#include <cstdlib>

#include "platform/platform.h"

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
  return p;
}

}  // namespace vexlo::platform
