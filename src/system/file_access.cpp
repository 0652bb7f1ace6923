#include "system/file_access.h"

#include <array>
#include <cerrno>
#include <string_view>
#include <system_error>

#include "system/file_read.h"

namespace vexlo::system {
namespace fs = std::filesystem;
namespace {

// Folders that hold keys and tokens wherever they are. "Keychains" is where
// macOS actually keeps keychain files; the singular alone would never match.
constexpr std::array<std::string_view, 6> kProtectedNames = {".ssh",     ".gnupg",       ".aws",
                                                             "Keychain", ".credentials", "Keychains"};

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  }
  return true;
}

// True when `path` is `place` or lies inside it, component by component.
bool isWithin(const fs::path& path, const fs::path& place) {
  auto p = path.begin();
  for (const auto& component : place) {
    if (p == path.end() || !equalsIgnoringAsciiCase(p->string(), component.string())) return false;
    ++p;
  }
  return true;
}

// Links resolved as far as the path exists, so a place reached through a
// linked home folder is still recognised.
fs::path resolvedPlace(const fs::path& path) {
  std::error_code ec;
  auto resolved = fs::weakly_canonical(path, ec);
  return ec ? path.lexically_normal() : resolved;
}

std::string notRegularText(const fs::file_status& status) {
  if (fs::is_directory(status)) return std::make_error_code(std::errc::is_a_directory).message();
  return "Not a regular file";
}

}  // namespace

std::optional<std::string> protectedComponent(const fs::path& canonical) {
  for (const auto& component : canonical) {
    const std::string name = component.string();
    for (const auto candidate : kProtectedNames) {
      if (equalsIgnoringAsciiCase(name, candidate)) return std::string(candidate);
    }
  }
  return std::nullopt;
}

ProtectedPaths::ProtectedPaths(const fs::path& home, const fs::path& appDataDir) {
  if (!home.empty()) {
    m_places.push_back({resolvedPlace(home / ".claude" / ".credentials.json"), ".claude/.credentials.json"});
  }
  if (!appDataDir.empty()) m_places.push_back({resolvedPlace(appDataDir), appDataDir.filename().string()});
}

std::optional<std::string> ProtectedPaths::protectedName(const fs::path& canonical) const {
  if (auto name = protectedComponent(canonical)) return name;
  for (const auto& place : m_places) {
    if (isWithin(canonical, place.path)) return place.name;
  }
  return std::nullopt;
}

Result<fs::path> ProtectedPaths::resolveReadable(const std::string& path) const {
  std::error_code ec;
  auto canonical = fs::canonical(fs::path(path), ec);
  if (ec) return makeError("Invalid path '" + path + "': " + ec.message());
  if (auto name = protectedName(canonical)) return makeError("Access denied: cannot read from " + *name);
  return canonical;
}

Result<std::vector<std::uint8_t>> readFileBytes(const std::string& path, const ProtectedPaths& guard,
                                                std::uint64_t maxBytes) {
  auto canonical = guard.resolveReadable(path);
  if (!canonical) return makeError(canonical.error());
  // Devices and pipes never end (/dev/zero) or never answer (a FIFO).
  std::error_code ec;
  const auto status = fs::status(*canonical, ec);
  if (ec) return makeError("Failed to read file: " + ec.message());
  if (!fs::is_regular_file(status)) return makeError("Failed to read file: " + notRegularText(status));

  auto content = readWholeFile(*canonical, maxBytes);
  if (!content) return makeError("Failed to read file: " + content.error());
  return std::vector<std::uint8_t>(content->begin(), content->end());
}

Result<std::uint64_t> fileSize(const std::string& path, const ProtectedPaths& guard) {
  auto canonical = guard.resolveReadable(path);
  if (!canonical) return makeError(canonical.error());
  std::error_code ec;
  const auto status = fs::status(*canonical, ec);
  if (ec) return makeError("Failed to stat file: " + ec.message());
  if (!fs::is_regular_file(status)) return makeError("Failed to stat file: " + notRegularText(status));
  const auto size = fs::file_size(*canonical, ec);
  if (ec) return makeError("Failed to stat file: " + ec.message());
  return static_cast<std::uint64_t>(size);
}

}  // namespace vexlo::system
