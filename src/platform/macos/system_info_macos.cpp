#include "platform/macos/system_info_macos.h"

#include <unistd.h>

#include <vector>

namespace vexlo::platform {

Result<std::string> MacSystemInfo::hostname() {
  auto output =
      base::runWithTimeLimit(m_launcher, base::ProcessSpec::fromArgv({"hostname"}), std::chrono::milliseconds(5000));
  if (!output) return makeError(output.error());
  return output->out;
}

std::filesystem::path MacSystemInfo::defaultTempDir() const {
  const std::size_t size = ::confstr(_CS_DARWIN_USER_TEMP_DIR, nullptr, 0);
  if (size > 0) {
    std::vector<char> buffer(size);
    if (::confstr(_CS_DARWIN_USER_TEMP_DIR, buffer.data(), buffer.size()) > 0)
      return std::filesystem::path(buffer.data());
  }
  return "/tmp";
}

}  // namespace vexlo::platform
