#include "platform/linux/system_info_linux.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

#include "base/text.h"

namespace vexlo::platform {

// The kernel's name for the machine, which is what the `hostname` tool
// prints; asking directly needs no helper program.
Result<std::string> LinuxSystemInfo::hostname() {
  std::array<char, 256> name{};
  if (::gethostname(name.data(), name.size() - 1) != 0) return makeError(base::errnoText(errno));
  return std::string(name.data());
}

}  // namespace vexlo::platform
