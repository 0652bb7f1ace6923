#pragma once
// A new, empty folder for one run that must not work in a project (an alert):
// only this user can enter it, and it is removed with everything in it when
// the owner lets go. A shared folder such as /tmp would let the run read, and
// be read by, whatever else lies there.

#include <filesystem>
#include <memory>

#include "base/result.h"

namespace vexlo::runner {

class ScratchFolder {
 public:
  // Makes "vexlo-run-<random>" under `parent` with mode 0700. A name that
  // exists (a file, a folder or a link someone placed) is never reused.
  static Result<std::unique_ptr<ScratchFolder>> make(const std::filesystem::path& parent);
  // The user's temporary folder (TMPDIR, else the system's).
  static std::filesystem::path defaultParent();

  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const { return m_path; }

 private:
  explicit ScratchFolder(std::filesystem::path path) : m_path(std::move(path)) {}
  std::filesystem::path m_path;
};

}  // namespace vexlo::runner
