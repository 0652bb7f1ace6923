#include "system/contained_file.h"

#include <cerrno>
#include <utility>
#include <vector>

#include "base/text.h"
#include "system/file_read.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#if defined(__linux__)
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

namespace vexlo::system {
namespace fs = std::filesystem;

namespace {

#if defined(__linux__)
// Kernel file systems whose "regular files" are live views of processes,
// devices and settings (/proc/self/environ among them), wherever they are
// mounted. Their sizes say 0 or 4096 whatever they hold.
bool isPseudoFileSystem(int fd) {
  struct statfs info {};
  if (::fstatfs(fd, &info) != 0) return false;
  switch (static_cast<unsigned long>(info.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case BPF_FS_MAGIC:
    case EFIVARFS_MAGIC:
    // Security modules' settings, crash records kept across boots, binary
    // format handlers, namespaces, terminals.
    case SELINUX_MAGIC:
    case SMACK_MAGIC:
    case PSTOREFS_MAGIC:
    case BINFMTFS_MAGIC:
    case NSFS_MAGIC:
    case DEVPTS_SUPER_MAGIC:
      return true;
    default:
      return false;
  }
}
#endif

void closeDescriptor(int fd) {
#if !defined(_WIN32)
  if (fd >= 0) ::close(fd);
#else
  (void)fd;
#endif
}

}  // namespace

ContainedFile::ContainedFile(ContainedFile&& other) noexcept
    : m_failure(std::move(other.m_failure)),
      m_size(other.m_size),
      m_path(std::move(other.m_path)),
      m_fd(std::exchange(other.m_fd, -1)) {}

ContainedFile& ContainedFile::operator=(ContainedFile&& other) noexcept {
  if (this != &other) {
    closeDescriptor(m_fd);
    m_failure = std::move(other.m_failure);
    m_size = other.m_size;
    m_path = std::move(other.m_path);
    m_fd = std::exchange(other.m_fd, -1);
  }
  return *this;
}

ContainedFile::~ContainedFile() { closeDescriptor(m_fd); }

#if defined(_WIN32)

// Windows has no descriptor walk here; the resolved path is judged and read.
ContainedFile ContainedFile::open(const fs::path& folder, const fs::path& relative) {
  ContainedFile file;
  file.m_path = folder / relative;
  std::error_code ec;
  const auto status = fs::symlink_status(file.m_path, ec);
  if (ec) {
    file.m_failure.error = ec.message();
  } else if (fs::is_symlink(status)) {
    file.m_failure.refusal = Refusal::ChangedOnTheWay;
  } else if (!fs::is_regular_file(status)) {
    file.m_failure.refusal = Refusal::NotRegular;
  } else {
    file.m_size = fs::file_size(file.m_path, ec);
    if (ec) file.m_failure.error = ec.message();
  }
  return file;
}

Result<std::string> ContainedFile::readAll(std::uint64_t maxBytes) {
  if (!ok()) return makeError("the file is not open");
  return readWholeFile(m_path, maxBytes);
}

#else

ContainedFile ContainedFile::open(const fs::path& folder, const fs::path& relative) {
  ContainedFile file;
  auto fail = [&file](Refusal refusal, int err = 0) {
    file.m_failure.refusal = refusal;
    if (err != 0) file.m_failure.error = base::errnoText(err);
    return std::move(file);
  };
  // A name that became a link fails O_NOFOLLOW with ELOOP; one that became
  // a file fails O_DIRECTORY with ENOTDIR.
  auto changedOrError = [&fail](int err) {
    return (err == ELOOP || err == ENOTDIR || err == EMLINK) ? fail(Refusal::ChangedOnTheWay)
                                                             : fail(Refusal::None, err);
  };
  const std::vector<fs::path> names(relative.begin(), relative.end());
  if (names.empty()) return fail(Refusal::NotRegular);

  // The folder too is walked from the root without following links: it was
  // resolved, so a link on its way has appeared since (a parent swapped for
  // a link to elsewhere).
  if (!folder.is_absolute()) return fail(Refusal::None, ENOENT);
  int dir = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return fail(Refusal::None, errno);
  for (const auto& component : folder.relative_path()) {
    if (component.empty()) continue;  // a trailing separator
    const int next = ::openat(dir, component.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int err = errno;
    ::close(dir);
    if (next < 0) return changedOrError(err);
    dir = next;
  }
  for (std::size_t i = 0; i + 1 < names.size(); ++i) {
    const int next = ::openat(dir, names[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int err = errno;
    ::close(dir);
    if (next < 0) return changedOrError(err);
    dir = next;
  }
  const char* last = names.back().c_str();
  // Judged before opening: opening a pipe waits for a writer, and opening a
  // device can act on it.
  struct stat seen {};
  if (::fstatat(dir, last, &seen, AT_SYMLINK_NOFOLLOW) != 0) {
    const int err = errno;
    ::close(dir);
    return fail(Refusal::None, err);
  }
  if (S_ISLNK(seen.st_mode)) {
    ::close(dir);
    return fail(Refusal::ChangedOnTheWay);
  }
  if (!S_ISREG(seen.st_mode)) {
    ::close(dir);
    return fail(Refusal::NotRegular);
  }
  // O_NONBLOCK: should the name become a pipe after the look above, the open
  // returns at once and the check below refuses it.
  file.m_fd = ::openat(dir, last, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  const int openError = errno;
  ::close(dir);
  if (file.m_fd < 0) return changedOrError(openError);

  struct stat opened {};
  if (::fstat(file.m_fd, &opened) != 0) return fail(Refusal::None, errno);
  if (!S_ISREG(opened.st_mode)) return fail(Refusal::NotRegular);
  if (opened.st_dev != seen.st_dev || opened.st_ino != seen.st_ino) return fail(Refusal::ChangedOnTheWay);
#if defined(__linux__)
  if (isPseudoFileSystem(file.m_fd)) return fail(Refusal::PseudoFile);
#endif
  file.m_size = static_cast<std::uint64_t>(opened.st_size);
  return file;
}

Result<std::string> ContainedFile::readAll(std::uint64_t maxBytes) {
  if (!ok() || m_fd < 0) return makeError("the file is not open");
  std::string content;
  if (m_size <= maxBytes) content.reserve(static_cast<std::size_t>(m_size));
  std::vector<char> chunk(std::size_t{64} * 1024);
  for (;;) {
    const ssize_t n = ::read(m_fd, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return makeError(base::errnoText(errno));
    if (n == 0) break;
    content.append(chunk.data(), static_cast<std::size_t>(n));
    if (content.size() > maxBytes) return makeError(base::errnoText(EFBIG));
  }
  return content;
}

#endif

}  // namespace vexlo::system
