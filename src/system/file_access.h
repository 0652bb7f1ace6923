#pragma once
// Reading local files for upload. The path can come from the assistant's
// output, so reading refuses the user's credential folders.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace vexlo::system {

// The protected name (spelled as listed) of the first component of `canonical`
// that equals one, ignoring ASCII case; nullopt when none does.
std::optional<std::string> protectedComponent(const std::filesystem::path& canonical);

// The whole file at `path` after resolving links and dot segments.
// Errors: "Invalid path '{path}': …", "Access denied: cannot read from {name}",
// "Failed to read file: …".
Result<std::vector<std::uint8_t>> readFileBytes(const std::string& path);

// Size in bytes of the file at `path` (links followed). Errors:
// "Invalid path '{path}': …", "Failed to stat file: …".
Result<std::uint64_t> fileSize(const std::string& path);

}  // namespace vexlo::system
