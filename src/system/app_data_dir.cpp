/*
 * Resolves the per-user data folder for a platform layout from the environment and the account's
 * home folder. The result always ends in kBundleId, or is empty when no absolute base is known.
 */
#include "system/app_data_dir.h"

namespace vexlo::system {
namespace {

// An unset, empty or relative value all give an empty path, which callers read as unknown.
std::filesystem::path absoluteVar(const base::EnvLookup& env, const char* name) {
  auto value = env(name);
  if (!value || value->empty()) return {};
  std::filesystem::path path(*value);
  return path.is_absolute() ? path : std::filesystem::path();
}

}  // namespace

std::filesystem::path resolveAppDataDir(DataDirLayout layout, const base::EnvLookup& env,
                                        const std::filesystem::path& accountHome) {
  if (layout == DataDirLayout::Windows) {
    auto appData = absoluteVar(env, "APPDATA");
    // Windows never falls back to the home folder: without an absolute APPDATA the result is
    // empty.
    return appData.empty() ? appData : appData / kBundleId;
  }
  if (layout == DataDirLayout::Xdg) {
    // The XDG base directory rules ignore a relative value.
    if (auto xdg = absoluteVar(env, "XDG_DATA_HOME"); !xdg.empty()) return xdg / kBundleId;
  }
  // An Xdg layout with no usable XDG_DATA_HOME falls through to ~/.local/share, as any layout
  // other than MacOS does.
  auto home = base::resolveHome(env, accountHome);
  if (!home) return {};
  if (layout == DataDirLayout::MacOS) return *home / "Library" / "Application Support" / kBundleId;
  return *home / ".local" / "share" / kBundleId;
}

}  // namespace vexlo::system
