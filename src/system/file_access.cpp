#include "system/file_access.h"

#include <array>
#include <string_view>
#include <system_error>

#include "system/file_read.h"

namespace vexlo::system {
namespace {

// Folders that hold keys and tokens. "Keychains" is where macOS actually keeps
// keychain files; the singular alone would never match that folder.
constexpr std::array<std::string_view, 6> kProtectedNames = {".ssh",     ".gnupg",       ".aws",
                                                             "Keychain", ".credentials", "Keychains"};

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

Result<std::filesystem::path> resolve(const std::string& path) {
  std::error_code ec;
  auto canonical = std::filesystem::canonical(std::filesystem::path(path), ec);
  if (ec) return makeError("Invalid path '" + path + "': " + ec.message());
  return canonical;
}

}  // namespace

std::optional<std::string> protectedComponent(const std::filesystem::path& canonical) {
  for (const auto& component : canonical) {
    const std::string name = component.string();
    for (const auto candidate : kProtectedNames) {
      if (equalsIgnoringAsciiCase(name, candidate)) return std::string(candidate);
    }
  }
  return std::nullopt;
}

Result<std::vector<std::uint8_t>> readFileBytes(const std::string& path) {
  auto canonical = resolve(path);
  if (!canonical) return makeError(canonical.error());
  if (auto name = protectedComponent(*canonical)) return makeError("Access denied: cannot read from " + *name);

  auto content = readWholeFile(*canonical);
  if (!content) return makeError("Failed to read file: " + content.error());
  return std::vector<std::uint8_t>(content->begin(), content->end());
}

Result<std::uint64_t> fileSize(const std::string& path) {
  auto canonical = resolve(path);
  if (!canonical) return makeError(canonical.error());
  std::error_code ec;
  const auto size = std::filesystem::file_size(*canonical, ec);
  if (ec) return makeError("Failed to stat file: " + ec.message());
  return static_cast<std::uint64_t>(size);
}

}  // namespace vexlo::system
