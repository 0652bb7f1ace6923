#pragma once
// Files that other programs read (Claude Code's settings and state, the
// desktop id) are replaced as a whole: a reader sees the old content or the
// new one, never half of each.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace vexlo {

// Writes `content` to a temporary file in the folder of `path`, then renames
// it over `path`. An existing file keeps its permission bits; a symbolic link
// keeps pointing at its target, which is what gets replaced. The error is the
// system's description of the failing step.
Status writeFileAtomically(const std::filesystem::path& path, std::string_view content);

// The whole content of a file. `std::nullopt` when it does not exist; an
// error for every other failure (permission, a directory, an I/O error).
Result<std::optional<std::string>> readFileIfExists(const std::filesystem::path& path);

}  // namespace vexlo
