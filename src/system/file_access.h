#pragma once
// Reading local files for upload. The path can come from the assistant's
// output or a phone, so every read goes through one check first: the path is
// resolved (links and dot segments) and refused when it lies in a place that
// holds keys or tokens.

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

// The places file commands never read from.
class ProtectedPaths {
 public:
  // Folders with a credential name anywhere (.ssh, .gnupg, .aws, Keychain,
  // Keychains, .credentials), and under `home`: Claude Code's own login file
  // .claude/.credentials.json; and this program's data folder `appDataDir`
  // (local cloud data with its token-signing secret, the web profile with
  // sign-in tokens, the legacy key file). Empty folders are skipped.
  ProtectedPaths(const std::filesystem::path& home, const std::filesystem::path& appDataDir);

  // The name (as listed) of the protected place `canonical` lies in, ignoring
  // ASCII case (the default macOS volume does not tell .SSH from .ssh);
  // nullopt when it lies in none. Names match whole components only.
  [[nodiscard]] std::optional<std::string> protectedName(const std::filesystem::path& canonical) const;

  // The one check every file command applies: `path` resolved to its
  // canonical form, or "Invalid path '{path}': …" when it cannot be, or
  // "Access denied: cannot read from {name}" when it lies in a protected place.
  [[nodiscard]] Result<std::filesystem::path> resolveReadable(const std::string& path) const;

 private:
  struct Place {
    std::filesystem::path path;  // resolved as far as it exists
    std::string name;
  };
  std::vector<Place> m_places;
};

// Only the credential folder names, for callers without a home folder.
std::optional<std::string> protectedComponent(const std::filesystem::path& canonical);

// The whole regular file at `path`, after `guard` allowed it. Errors: those of
// resolveReadable, "Failed to read file: …" (a folder, a device or a pipe, a
// file above `maxBytes`).
Result<std::vector<std::uint8_t>> readFileBytes(const std::string& path, const ProtectedPaths& guard,
                                                std::uint64_t maxBytes = kMaxReadBytes);

// Size in bytes of the regular file at `path` (links followed), after `guard`
// allowed it. Errors: those of resolveReadable, "Failed to stat file: …".
Result<std::uint64_t> fileSize(const std::string& path, const ProtectedPaths& guard);

}  // namespace vexlo::system
