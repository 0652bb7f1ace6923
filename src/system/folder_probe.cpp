#include "system/folder_probe.h"

#if defined(_WIN32)
#include <system_error>
#else
#include <dirent.h>
#endif

namespace vexlo::system {

bool canListFolder(const std::filesystem::path& dir) {
#if defined(_WIN32)
  std::error_code ec;
  const std::filesystem::directory_iterator it(dir, ec);
  return !ec;
#else
  // Opening is what the privacy controls watch; no entry needs to be read.
  DIR* handle = ::opendir(dir.c_str());
  if (handle == nullptr) return false;
  ::closedir(handle);
  return true;
#endif
}

}  // namespace vexlo::system
