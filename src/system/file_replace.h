#pragma once
// Replacing a whole file so that readers (Claude Code, a second copy of the
// host) see the old content or the new one, never a mix.

#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace vexlo::system {

// Writes `bytes` to a new file beside `path` (created exclusively, so a link
// planted there is never followed) and renames it over `path`. Whatever
// `path` was (file or symbolic link) is replaced, not written through. The
// error is the system's description of the failing step.
Status replaceFile(const std::filesystem::path& path, std::string_view bytes);

}  // namespace vexlo::system
