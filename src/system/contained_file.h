#pragma once
// A file opened below a folder so that what is read is what was judged: the
// path is walked one name at a time from the folder, no name may be a link
// (the caller resolved every link first, so a link met now was put there
// since), and the last name must be a regular file on an ordinary file
// system. Size and content come from the opened file, never from a second
// look at the path.

#include <cstdint>
#include <filesystem>
#include <string>

#include "base/result.h"

namespace vexlo::system {

class ContainedFile {
 public:
  enum class Refusal {
    None,
    NotRegular,      // a folder, pipe, socket or device
    PseudoFile,      // a file of /proc, /sys and their kin, whatever its path
    ChangedOnTheWay  // a name on the way became a link or stopped being a folder
  };

  // Why an open failed: a refusal, or the system's description in `error`.
  struct Failure {
    Refusal refusal = Refusal::None;
    std::string error;
  };

  // `folder` and `relative` come from resolved paths (no links, no dot
  // segments); `relative` is not empty.
  static ContainedFile open(const std::filesystem::path& folder, const std::filesystem::path& relative);

  ContainedFile(ContainedFile&& other) noexcept;
  ContainedFile& operator=(ContainedFile&& other) noexcept;
  ContainedFile(const ContainedFile&) = delete;
  ContainedFile& operator=(const ContainedFile&) = delete;
  ~ContainedFile();

  [[nodiscard]] bool ok() const { return m_failure.refusal == Refusal::None && m_failure.error.empty(); }
  [[nodiscard]] const Failure& failure() const { return m_failure; }
  // Bytes, as the open file reports them.
  [[nodiscard]] std::uint64_t size() const { return m_size; }
  // The whole content; "File too large" beyond `maxBytes`.
  Result<std::string> readAll(std::uint64_t maxBytes);

 private:
  ContainedFile() = default;

  Failure m_failure;
  std::uint64_t m_size = 0;
  std::filesystem::path m_path;  // Windows: no descriptor walk there, the resolved path is read
  int m_fd = -1;                 // elsewhere: the open file
};

}  // namespace vexlo::system
