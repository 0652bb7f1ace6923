#include "system/temp_file.h"

#include <string_view>
#include <system_error>

#include "base/atomic_file.h"
#include "base/utf8.h"

namespace vexlo::system {

Result<std::string> writeTempFile(const std::filesystem::path& tempDir, const std::string& fileName,
                                  const std::vector<std::uint8_t>& data) {
  if (fileName.find("..") != std::string::npos || fileName.find_first_of("/\\") != std::string::npos) {
    return makeError("Invalid file name: path traversal not allowed");
  }
  // "." is the temporary folder itself, and a NUL would cut the name short
  // at the system call, writing to a different file than the one returned.
  if (fileName.empty() || fileName == "." || fileName.find('\0') != std::string::npos) {
    return makeError("Invalid file name: not a plain file name");
  }
  std::error_code ec;
  const auto dir = std::filesystem::absolute(tempDir, ec);
  if (ec) return makeError("Failed to write temp file: " + ec.message());
  const auto target = dir / fileName;
  if (std::filesystem::is_directory(std::filesystem::symlink_status(target, ec))) {
    return makeError("Failed to write temp file: " + std::make_error_code(std::errc::is_a_directory).message());
  }
  // The temporary folder is often shared (/tmp): a link someone planted under
  // this name is replaced, not written through, and the file is the user's
  // alone (an attachment from a phone is nobody else's business).
  const std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
  AtomicWriteOptions options;
  options.mode = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
  if (auto written = writeFileAtomically(target, bytes, options); !written)
    return makeError("Failed to write temp file: " + written.error());
  return base::toValidUtf8(target.string());
}

}  // namespace vexlo::system
