/*
 * Installs a release archive in stages. tar unpacks it into a hidden staging folder under
 * versions; the code checks for an executable bin/vexlo and renames the folder to
 * versions/<version>. The current symlink is then repointed through a rename, and the old target
 * is recorded as previous. finishStartup, run by the started program, deletes every other entry in
 * versions, the previous link and the download folder, but only when current names the running
 * version.
 */
#include "updater/archive_installer.h"

#include <unistd.h>

#include <iostream>

namespace vexlo::updater {

namespace fs = std::filesystem;

namespace {

constexpr const char* kProgram = "bin/vexlo";

}  // namespace

// tar runs with stdin closed. Only the last non-empty stderr line is kept, and it becomes the
// error text when tar fails; without such a line, the exit description is used.
Status ArchiveInstaller::unpack(const fs::path& archive, const fs::path& into) {
  base::ProcessSpec spec;
  spec.program = "tar";
  // The archive's own top folder is dropped; ownership is the user's.
  spec.args = {"-xzf", archive.string(), "-C", into.string(), "--strip-components=1", "--no-same-owner"};
  spec.stdinMode = base::Stdio::Null;
  std::string lastError;
  auto status = base::runAndStreamLines(m_launcher, spec, [&lastError](base::StreamId stream, const std::string& line) {
    if (stream == base::StreamId::Stderr && !line.empty()) lastError = line;
  });
  if (!status) return makeError("could not start tar: " + status.error());
  if (!status->success()) {
    return makeError(lastError.empty() ? "tar ended with " + status->describe() : lastError);
  }
  return okStatus();
}

Status ArchiveInstaller::pointLink(const fs::path& link, const fs::path& target) {
  // The temporary link sits in the same folder, so the rename stays on one file system; for
  // example, root/current uses root/.current.new. A leftover from an interrupted run is removed
  // first, because create_symlink fails when the path exists.
  const fs::path temporary = link.parent_path() / ("." + link.filename().string() + ".new");
  std::error_code ec;
  fs::remove(temporary, ec);
  fs::create_symlink(target, temporary, ec);
  if (ec) return makeError("cannot create " + temporary.string() + ": " + ec.message());
  // rename(2) replaces the old link in one step: `current` always names a
  // complete version.
  fs::rename(temporary, link, ec);
  if (ec) {
    fs::remove(temporary, ec);
    return makeError("cannot switch " + link.string() + ": " + ec.message());
  }
  return okStatus();
}

Status ArchiveInstaller::install(const fs::path& archive, const std::string& version) {
  const fs::path versions = m_root / "versions";
  const fs::path target = versions / version;
  const fs::path staging = versions / (".unpack-" + version);
  const fs::path current = m_root / "current";
  std::error_code ec;
  // A missing or unreadable current leaves previous empty. If current points to versions/1.0.107
  // and version is "1.0.107", the install is refused.
  const fs::path previous = fs::read_symlink(current, ec);
  if (!ec && previous.filename() == version) return makeError("version " + version + " is already installed");

  // This clears staging left by an earlier failed attempt; create_directories then sets ec afresh.
  fs::remove_all(staging, ec);
  fs::create_directories(staging, ec);
  if (ec) return makeError("cannot create " + staging.string() + ": " + ec.message());
  // Each later failure goes through this lambda, which removes the staging folder.
  auto failed = [&](const std::string& why) {
    std::error_code ignored;
    fs::remove_all(staging, ignored);
    return makeError(why);
  };
  if (auto unpacked = unpack(archive, staging); !unpacked) return failed("could not unpack it: " + unpacked.error());
  const fs::path program = staging / kProgram;
  // access with X_OK requires that the real user may execute the program.
  if (!fs::is_regular_file(program, ec) || ::access(program.c_str(), X_OK) != 0) {
    return failed("the archive holds no program at " + std::string(kProgram));
  }
  fs::remove_all(target, ec);  // a leftover of an earlier attempt; never the current version
  fs::rename(staging, target, ec);
  if (ec) return failed("cannot move the new version into place: " + ec.message());

  // The target is relative, so it resolves against the link's own folder. If the switch fails, the
  // new folder is removed and current keeps its old target.
  if (auto switched = pointLink(current, fs::path("versions") / version); !switched) {
    fs::remove_all(target, ec);
    return switched;
  }
  if (!previous.empty()) {
    // Kept for finishStartup and for going back by hand; failing to record
    // it leaves the old version on disk, which does no harm.
    (void)pointLink(m_root / "previous", previous);
  }
  // The archive is deleted only after success; a failed install leaves it for another attempt.
  fs::remove(archive, ec);
  return okStatus();
}

// An old program still running after an install returns here, so it does not delete the new
// version that current already names.
void ArchiveInstaller::finishStartup(const std::string& runningVersion) {
  std::error_code ec;
  const fs::path current = fs::read_symlink(m_root / "current", ec);
  if (ec || current.filename() != runningVersion) return;
  // If the folder cannot be opened, ec is set and the loop does nothing. Any other entry is
  // removed, including a hidden .unpack- staging folder.
  for (const auto& entry : fs::directory_iterator(m_root / "versions", ec)) {
    if (entry.path().filename() == runningVersion) continue;
    std::error_code removeError;
    fs::remove_all(entry.path(), removeError);
    if (removeError) {
      std::cerr << "[Updater] Could not remove " << entry.path().string() << ": " << removeError.message() << "\n";
    } else {
      std::cout << "[Updater] Removed the earlier version " << entry.path().filename().string() << std::endl;
    }
  }
  fs::remove(m_root / "previous", ec);
  fs::remove_all(downloadDir(), ec);
}

}  // namespace vexlo::updater
