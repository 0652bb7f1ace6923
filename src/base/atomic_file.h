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

// How a file is replaced. One policy for every file the host writes: a
// symbolic link at the path is itself replaced by the new file and never
// written through, because a link planted in a shared folder (/tmp) or in a
// cloned project would otherwise aim our write at any file the user owns.
// Only a file in the user's own home folder, which the user may have linked
// into a dotfiles repository, opts in to `throughUserLink`: then the link
// stays and its final target is what gets replaced.
struct AtomicWriteOptions {
  bool throughUserLink = false;
  // Permission bits of the new file. Unset: those of the file being replaced,
  // or 0666 minus the umask for a new one.
  std::optional<std::filesystem::perms> mode;
};

// Writes `content` to a new file in the folder of `path` (created
// exclusively, never through a link), then renames it over `path`, so a
// reader sees the old content or the new one, never a mix. The error is the
// system's description of the failing step; nothing is left behind on failure.
Status writeFileAtomically(const std::filesystem::path& path, std::string_view content,
                           const AtomicWriteOptions& options = {});

// The whole content of a file. `std::nullopt` when it does not exist; an
// error for every other failure (permission, a directory, an I/O error).
Result<std::optional<std::string>> readFileIfExists(const std::filesystem::path& path);

}  // namespace vexlo
