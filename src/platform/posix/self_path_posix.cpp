// Where the running program lives (Linux: /proc; macOS: the loader's answer).
#include "platform/posix/self_path_posix.h"

#include <filesystem>
#include <system_error>
#if defined(__APPLE__)
#include <mach-o/dyld.h>

#include <cstdint>
#include <vector>
#endif

namespace vexlo::platform {

// On macOS the first call with a null buffer only reports the needed size, the second fills the
// buffer, and canonical resolves symlinks and relative parts; on Linux the /proc/self/exe link
// gives the path.
std::string selfExecutablePath() {
  std::error_code ec;
#if defined(__APPLE__)
  std::uint32_t size = 0;
  _NSGetExecutablePath(nullptr, &size);
  std::vector<char> buffer(size + 1, '\0');
  if (_NSGetExecutablePath(buffer.data(), &size) != 0) return {};
  auto path = std::filesystem::canonical(buffer.data(), ec);
#else
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
#endif
  return ec ? std::string() : path.string();
}

}  // namespace vexlo::platform
