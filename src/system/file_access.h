#pragma once
// Reading local files for upload. The path comes from Claude's answers
// (SENDFILE and BUILD markers), and Claude reads strangers' repositories, so
// the path is a stranger's wish: the file is served only when it is a
// regular file that, with every link followed, lies inside the project's
// folder, is neither hidden nor named like a secret below that folder, and
// is not in a protected place or a system folder. The file is opened once
// and what was opened is judged (contained_file.h).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace vexlo::system {

// Larger files are refused: the bytes travel to the page as a JSON array,
// several bytes of text per byte, and the page sends nothing larger anyway.
inline constexpr std::uint64_t kMaxReadBytes = std::uint64_t{100} * 1024 * 1024;

// The places file commands never read from, wherever the project is.
class ProtectedPaths {
 public:
  // Folders with a credential name anywhere (.ssh, .gnupg, .aws, Keychain,
  // Keychains, .credentials), and under `home`: Claude Code's own login file
  // .claude/.credentials.json; and this program's data folder `appDataDir`
  // (local cloud data with its token-signing secret, the web profile with
  // sign-in tokens, the legacy key file). Empty folders are skipped. A
  // project folder may not be `home` or hold it.
  ProtectedPaths(const std::filesystem::path& home, const std::filesystem::path& appDataDir);

  // The name (as listed) of the protected place `canonical` lies in, ignoring
  // ASCII case (the default macOS volume does not tell .SSH from .ssh);
  // nullopt when it lies in none. Names match whole components only.
  [[nodiscard]] std::optional<std::string> protectedName(const std::filesystem::path& canonical) const;

  // Why the resolved folder `canonical` cannot be a project folder whose
  // files are served (the root, the home folder or one above it, a system
  // or protected place); nullopt when it can.
  [[nodiscard]] std::optional<std::string> unfitProjectFolder(const std::filesystem::path& canonical) const;

 private:
  struct Place {
    std::filesystem::path path;  // resolved as far as it exists
    std::string name;
  };
  std::vector<Place> m_places;
  std::filesystem::path m_home;  // resolved; empty when unknown
};

// Only the credential folder names, for callers without a home folder.
std::optional<std::string> protectedComponent(const std::filesystem::path& canonical);

// The whole file at `path`, served for the project in `projectFolder`.
// Refusals: "Access denied: cannot read '{path}': {why}". Other errors:
// "Invalid project folder '{folder}': …", "Invalid path '{path}': …" (it
// cannot be resolved), "Failed to read file: …" (above `maxBytes`: "File too
// large").
Result<std::vector<std::uint8_t>> readFileBytes(const std::string& path, const std::string& projectFolder,
                                                const ProtectedPaths& guard, std::uint64_t maxBytes = kMaxReadBytes);

// Size in bytes of the file `readFileBytes` would serve, as the opened file
// reports it. The same refusals; "Failed to stat file: …" otherwise.
Result<std::uint64_t> fileSize(const std::string& path, const std::string& projectFolder, const ProtectedPaths& guard);

}  // namespace vexlo::system
