#include "updater/install_location.h"

#include <unistd.h>

namespace vexlo::updater {

namespace fs = std::filesystem;

// For /a/versions/1.0.107/bin/vexlo, versionDir is /a/versions/1.0.107, versions is /a/versions
// and root is /a.
InstallLocation locateInstall(const fs::path& executable) {
  const fs::path versionDir = executable.parent_path().parent_path();
  const fs::path versions = versionDir.parent_path();
  const fs::path root = versions.parent_path();
  std::error_code ec;
  // Both folders must be writable, because install creates folders in versions and replaces links
  // in root. Without write access the path falls through to the checks below.
  if (executable.parent_path().filename() == "bin" && versions.filename() == "versions" &&
      fs::is_symlink(root / "current", ec) && ::access(root.c_str(), W_OK) == 0 &&
      ::access(versions.c_str(), W_OK) == 0) {
    return {InstallKind::PerUser, root};
  }
  const std::string text = executable.string();
  // rfind from position 0 tests the prefix, so /usr/local/bin/vexlo also counts as System.
  if (text.rfind("/usr/", 0) == 0) return {InstallKind::System, {}};
  return {InstallKind::Unmanaged, {}};
}

// Unmanaged, or any value outside the enum, falls through to "unmanaged".
const char* installKindName(InstallKind kind) {
  switch (kind) {
    case InstallKind::PerUser:
      return "archive";
    case InstallKind::System:
      return "system";
    case InstallKind::Unmanaged:
      break;
  }
  return "unmanaged";
}

std::string whyNotSelfUpdating(InstallKind kind) {
  switch (kind) {
    case InstallKind::PerUser:
      return {};
    case InstallKind::System:
      return "This copy of vexlo was installed with the system's package manager; update it there (for example "
             "\"sudo apt install --only-upgrade vexlo-desktop\")";
    case InstallKind::Unmanaged:
      break;
  }
  return "This copy of vexlo was not installed from a release archive in a folder you can write to, so it cannot "
         "update itself";
}

// The version is the link target's last component: versions/1.0.107 gives "1.0.107", while a
// target ending in a slash has an empty filename and gives nullopt.
std::optional<std::string> installedVersion(const fs::path& root) {
  std::error_code ec;
  const fs::path target = fs::read_symlink(root / "current", ec);
  if (ec || target.filename().empty()) return std::nullopt;
  return target.filename().string();
}

// The path goes through current, so it names whichever version current points to when used, not
// necessarily the running one.
fs::path currentProgram(const fs::path& root) { return root / "current" / "bin" / "vexlo"; }

}  // namespace vexlo::updater
