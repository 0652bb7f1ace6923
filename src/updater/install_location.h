#pragma once
// How this copy of the program was installed, which decides whether it may
// replace itself. A per-user install is an unpacked release archive:
//
//   <root>/versions/1.0.107/bin/vexlo   the program of each kept version
//   <root>/current -> versions/1.0.107  the version that starts
//
// The updater unpacks a new version beside the old one and swaps `current`.
// A copy under /usr belongs to the system's package manager.

#include <filesystem>
#include <optional>
#include <string>

namespace vexlo::updater {

enum class InstallKind {
  PerUser,    // an archive install in a folder the user can write
  System,     // installed by the package manager
  Unmanaged,  // anything else: a build folder, a copied file, a read-only archive install
};

struct InstallLocation {
  InstallKind kind = InstallKind::Unmanaged;
  std::filesystem::path root;  // PerUser only
};

// Where the program at `executable` (the resolved path of the running
// program) was installed.
InstallLocation locateInstall(const std::filesystem::path& executable);

// "archive", "system" or "unmanaged", as the page sees it.
const char* installKindName(InstallKind kind);

// Why an install of this kind does not update itself; empty for PerUser.
std::string whyNotSelfUpdating(InstallKind kind);

// The version `current` names in a per-user install (it may be newer than
// the running program, which has not restarted since an update); nullopt
// when it names none.
std::optional<std::string> installedVersion(const std::filesystem::path& root);

// The program's path inside a per-user install (through `current`).
std::filesystem::path currentProgram(const std::filesystem::path& root);

}  // namespace vexlo::updater
