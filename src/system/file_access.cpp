#include "system/file_access.h"

#include <array>
#include <string_view>
#include <system_error>

#include "base/text.h"
#include "system/contained_file.h"
#include "system/secret_names.h"

namespace vexlo::system {
namespace fs = std::filesystem;
namespace {

// Folders that hold keys and tokens wherever they are. "Keychains" is where
// macOS actually keeps keychain files; the singular alone would never match.
constexpr std::array<std::string_view, 6> kProtectedNames = {".ssh",     ".gnupg",       ".aws",
                                                             "Keychain", ".credentials", "Keychains"};

// Kernel views of processes, settings and devices: never served, whatever
// folder they are reached from.
constexpr std::array<std::string_view, 3> kSystemFolders = {"proc", "sys", "dev"};

// Folders of settings and program data: the system's (/etc, /private/etc on
// macOS) and, below the home folder, the user's (~/Library on macOS,
// ~/AppData on Windows; hidden ones such as ~/.config are refused by their
// dot). Tokens live there under every name, so none of them is a project.
constexpr std::array<std::string_view, 2> kSystemSettingsFolders = {"/etc", "/private/etc"};
constexpr std::array<std::string_view, 2> kUserDataFolders = {"Library", "AppData"};

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (base::asciiLower(a[i]) != base::asciiLower(b[i])) return false;
  }
  return true;
}

// Whether two names of one folder are the same entry: macOS and Windows
// volumes ignore case by default, Linux ones do not.
bool sameName(std::string_view a, std::string_view b) {
#if defined(__APPLE__) || defined(_WIN32)
  return equalsIgnoringAsciiCase(a, b);
#else
  return a == b;
#endif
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

// The part of `path` below `folder` (empty for the folder itself); nullopt
// when `path` does not lie in it.
std::optional<fs::path> below(const fs::path& path, const fs::path& folder) {
  auto p = path.begin();
  for (const auto& component : folder) {
    if (component.empty()) continue;  // a trailing separator
    if (p == path.end() || !sameName(p->string(), component.string())) return std::nullopt;
    ++p;
  }
  fs::path rest;
  for (; p != path.end(); ++p) rest /= *p;
  return rest;
}

// "/proc" when `canonical` lies in a system folder.
std::optional<std::string> systemFolder(const fs::path& canonical) {
  auto it = canonical.begin();
  if (it == canonical.end() || *it != canonical.root_path()) return std::nullopt;
  if (++it == canonical.end()) return std::nullopt;
  for (const auto name : kSystemFolders) {
    if (it->string() == name) return "/" + std::string(name);
  }
  return std::nullopt;
}

// Links resolved as far as the path exists, so a place reached through a
// linked home folder is still recognised.
fs::path resolvedPlace(const fs::path& path) {
  std::error_code ec;
  auto resolved = fs::weakly_canonical(path, ec);
  return ec ? path.lexically_normal() : resolved;
}

// Why a name below the project folder is not served.
std::optional<std::string> unservedName(const std::string& name) {
  if (!name.empty() && name.front() == '.') return "it is hidden (" + name + ")";
  if (secretPattern(name)) return "its name looks like a secret (" + name + ")";
  return std::nullopt;
}

// Control characters have no place in a path a person would name; a NUL
// would cut the path short where the system reads it.
bool hasControlCharacter(std::string_view path) {
  for (const char c : path) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
  }
  return false;
}

// The file the rules allow, opened; `failedContext` starts errors that are
// not refusals ("Failed to read file").
Result<ContainedFile> openServed(const std::string& path, const std::string& folder, const ProtectedPaths& guard,
                                 const std::string& failedContext) {
  auto denied = [&path](const std::string& why) {
    return makeError("Access denied: cannot read '" + path + "': " + why);
  };
  if (hasControlCharacter(path)) return denied("it holds a control character");
  if (folder.empty()) return denied("no project folder was given");
  if (hasControlCharacter(folder)) return denied("the project folder holds a control character");
  const fs::path folderPath(folder);
  if (!folderPath.is_absolute()) return makeError("Invalid project folder '" + folder + "': not an absolute path");
  std::error_code ec;
  const auto canonicalFolder = fs::canonical(folderPath, ec);
  if (ec) return makeError("Invalid project folder '" + folder + "': " + ec.message());
  if (!fs::is_directory(canonicalFolder, ec)) {
    return makeError("Invalid project folder '" + folder +
                     "': " + std::make_error_code(std::errc::not_a_directory).message());
  }
  if (auto why = guard.unfitProjectFolder(canonicalFolder)) return denied(*why);

  const fs::path filePath(path);
  if (!filePath.is_absolute()) return denied("it is not an absolute path");
  const auto canonical = fs::canonical(filePath, ec);
  if (ec) return makeError("Invalid path '" + path + "': " + ec.message());
  if (auto system = systemFolder(canonical)) return denied("it is in the system folder " + *system);
  if (auto name = guard.protectedName(canonical)) return denied("it is in the protected place " + *name);
  const auto relative = below(canonical, canonicalFolder);
  if (!relative) return denied("it lies outside the project folder '" + folder + "'");
  if (relative->empty()) return denied("it is not a regular file");
  for (const auto& component : *relative) {
    if (auto why = unservedName(component.string())) return denied(*why);
  }

  auto file = ContainedFile::open(canonicalFolder, *relative);
  switch (file.failure().refusal) {
    case ContainedFile::Refusal::NotRegular:
      return denied("it is not a regular file");
    case ContainedFile::Refusal::PseudoFile:
      return denied("it is a live view of the system, not a stored file");
    case ContainedFile::Refusal::ChangedOnTheWay:
      return denied("a link appeared on its way while it was opened");
    case ContainedFile::Refusal::None:
      break;
  }
  if (!file.ok()) return makeError(failedContext + ": " + file.failure().error);
  return file;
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
    m_home = resolvedPlace(home);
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

std::optional<std::string> ProtectedPaths::unfitProjectFolder(const fs::path& canonical) const {
  const std::string shown = "the project folder '" + canonical.string() + "'";
  if (canonical == canonical.root_path()) return shown + " is the file system's root";
  if (!m_home.empty() && isWithin(m_home, canonical)) return shown + " holds the whole home folder";
  if (auto system = systemFolder(canonical)) return shown + " is in the system folder " + *system;
  if (auto name = protectedName(canonical)) return shown + " is in the protected place " + *name;
  for (const auto settings : kSystemSettingsFolders) {
    if (isWithin(canonical, fs::path(settings))) return shown + " is in the settings folder " + std::string(settings);
  }
  if (m_home.empty()) return std::nullopt;
  // Below the home folder, each folder on the way is judged as a name below
  // the project is: a project inside ~/.config/gh would serve its tokens.
  const auto rest = below(canonical, m_home);
  if (!rest) return std::nullopt;
  bool first = true;
  for (const auto& component : *rest) {
    const std::string name = component.string();
    if (first) {
      for (const auto data : kUserDataFolders) {
        if (equalsIgnoringAsciiCase(name, data)) return shown + " is in the program data folder " + std::string(data);
      }
      first = false;
    }
    if (unservedName(name)) return shown + " lies in the hidden or secret-named folder " + name;
  }
  return std::nullopt;
}

Result<std::vector<std::uint8_t>> readFileBytes(const std::string& path, const std::string& projectFolder,
                                                const ProtectedPaths& guard, std::uint64_t maxBytes) {
  auto file = openServed(path, projectFolder, guard, "Failed to read file");
  if (!file) return makeError(file.error());
  if (file->size() > maxBytes)
    return makeError("Failed to read file: " + std::make_error_code(std::errc::file_too_large).message());
  auto content = file->readAll(maxBytes);
  if (!content) return makeError("Failed to read file: " + content.error());
  return std::vector<std::uint8_t>(content->begin(), content->end());
}

Result<std::uint64_t> fileSize(const std::string& path, const std::string& projectFolder, const ProtectedPaths& guard) {
  auto file = openServed(path, projectFolder, guard, "Failed to stat file");
  if (!file) return makeError(file.error());
  return file->size();
}

}  // namespace vexlo::system
