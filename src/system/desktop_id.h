#pragma once
// The persistent id of this installation. The page generates it; the host
// only makes the first value it is offered permanent.

#include <filesystem>
#include <string>

#include "base/result.h"

namespace vexlo::system {

inline constexpr const char* kDesktopIdFileName = "desktop-id";

// Returns the trimmed id stored in `dataDir`/desktop-id; when there is none
// (missing, unreadable, not UTF-8, blank) stores `fallbackId` byte for byte,
// creating `dataDir` as needed, and returns it. An empty `dataDir` means the
// data folder could not be resolved.
Result<std::string> getOrCreateDesktopId(const std::filesystem::path& dataDir, const std::string& fallbackId);

}  // namespace vexlo::system
