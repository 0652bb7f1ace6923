#pragma once
// Installs a verified release archive into a per-user install (see
// install_location.h) so that no moment leaves a half-replaced program: the
// archive is unpacked into a new folder beside the running version, and
// only then is `current` switched over with one rename. The old version
// stays until the new one has started (`finishStartup`).

#include <filesystem>
#include <string>

#include "base/process.h"
#include "base/result.h"

namespace vexlo::updater {

class ArchiveInstaller {
 public:
  ArchiveInstaller(std::filesystem::path root, base::ProcessLauncher& launcher)
      : m_root(std::move(root)), m_launcher(launcher) {}

  // Unpacks `archive` (a .tar.gz whose one top folder holds bin/vexlo) as
  // `version` and makes it current. On failure `current` is untouched and
  // the half-unpacked folder is removed.
  Status install(const std::filesystem::path& archive, const std::string& version);

  // Called by the program at start: when `current` is the running version,
  // the versions before it and leftover downloads are removed.
  void finishStartup(const std::string& runningVersion);

  // Where downloads wait until they are installed (on the same file system
  // as the versions, so a full disk shows before anything is switched).
  [[nodiscard]] std::filesystem::path downloadDir() const { return m_root / ".incoming"; }

 private:
  Status unpack(const std::filesystem::path& archive, const std::filesystem::path& into);
  Status pointLink(const std::filesystem::path& link, const std::filesystem::path& target);

  std::filesystem::path m_root;
  base::ProcessLauncher& m_launcher;
};

}  // namespace vexlo::updater
