/*
 * Looks up the real uid in the user database with a 16 KiB buffer; a failed lookup, a missing
 * entry or a null home gives an empty path.
 */
#include "platform/posix/user_home_posix.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace vexlo::platform {

std::filesystem::path accountHomeDir() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return {};
  return found->pw_dir != nullptr ? std::filesystem::path(found->pw_dir) : std::filesystem::path();
}

}  // namespace vexlo::platform
