#pragma once
// Where the application keeps its own per-user files (the desktop id).

#include <filesystem>

#include "base/env.h"

namespace vexlo::system {

inline constexpr const char* kBundleId = "com.vexlo.desktop";

enum class DataDirLayout {
  Xdg,      // $XDG_DATA_HOME, else ~/.local/share
  MacOS,    // ~/Library/Application Support
  Windows,  // %APPDATA%
};

// The data folder joined with the bundle id. `accountHome` is the home folder
// from the user database (base::resolveHome's rule). Empty when no absolute
// base is known: a relative one would put the id wherever the host was
// started from.
std::filesystem::path resolveAppDataDir(DataDirLayout layout, const base::EnvLookup& env,
                                        const std::filesystem::path& accountHome);

}  // namespace vexlo::system
