#include "base/atomic_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "base/text.h"

namespace vexlo {
namespace fs = std::filesystem;

namespace {

// Where the new content must land: the link's final target when the caller
// trusts a link there, else the path itself (a link there is replaced).
fs::path resolveTarget(const fs::path& path, const AtomicWriteOptions& options) {
  std::error_code ec;
  if (!options.throughUserLink || !fs::is_symlink(path, ec)) return path;
  fs::path resolved = fs::weakly_canonical(path, ec);
  return ec ? path : resolved;
}

#if !defined(_WIN32)

// The process's umask, read without changing it (umask(2) can only be read
// by setting it, which races with other threads creating files).
mode_t currentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  }
  return 022;
}

bool writeAll(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    content.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

#endif

}  // namespace

#if !defined(_WIN32)

Status writeFileAtomically(const fs::path& path, std::string_view content, const AtomicWriteOptions& options) {
  const fs::path target = resolveTarget(path, options);
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");

  mode_t mode = 0666 & ~currentUmask();
  struct stat existing {};
  // lstat: a link being replaced lends neither its owner nor its target's bits.
  const bool replacing = ::lstat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
  if (replacing) mode = existing.st_mode & 07777;
  if (options.mode) mode = static_cast<mode_t>(*options.mode) & 07777;

  std::string temp = (folder / ("." + target.filename().string() + ".tmp-XXXXXX")).string();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return makeError(base::errnoText(errno));

  auto fail = [&](int err) -> Status {
    ::close(fd);
    ::unlink(temp.c_str());
    return makeError(base::errnoText(err));
  };
  // Best effort: only root may hand a file to another owner, and a group
  // change may be refused; the content matters more than the group.
  if (replacing) (void)::fchown(fd, existing.st_uid, existing.st_gid);
  if (::fchmod(fd, mode) != 0) return fail(errno);
  if (!writeAll(fd, content)) return fail(errno);
  if (::fsync(fd) != 0) return fail(errno);
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return makeError(base::errnoText(err));
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return makeError(base::errnoText(err));
  }
  return okStatus();
}

#else

Status writeFileAtomically(const fs::path& path, std::string_view content, const AtomicWriteOptions& options) {
  const fs::path target = resolveTarget(path, options);
  fs::path temp = target;
  temp += ".tmp-vexlo";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return makeError(base::errnoText(errno));
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.flush();
    if (!out) {
      std::error_code ignored;
      fs::remove(temp, ignored);
      return makeError("write failed");
    }
  }
  std::error_code ec;
  fs::rename(temp, target, ec);  // MoveFileExW with MOVEFILE_REPLACE_EXISTING
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    return makeError(ec.message());
  }
  return okStatus();
}

#endif

Result<std::optional<std::string>> readFileIfExists(const fs::path& path) {
  std::error_code ec;
  const auto status = fs::status(path, ec);
  if (ec) {
    if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory) {
      return std::optional<std::string>();
    }
    return makeError(ec.message());
  }
  if (!fs::exists(status)) return std::optional<std::string>();
  if (fs::is_directory(status)) return makeError(base::errnoText(EISDIR));
  std::ifstream in(path, std::ios::binary);
  if (!in) return makeError(base::errnoText(errno != 0 ? errno : EACCES));
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return makeError(base::errnoText(EIO));
  return std::optional<std::string>(std::move(content));
}

}  // namespace vexlo
