#pragma once
// Downloaded attachments become local files that Claude Code can open.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"

namespace vexlo::system {

// Writes `data` to `tempDir`/`fileName`, replacing an existing file, and
// returns the full path (made valid UTF-8). Names that could leave `tempDir`
// or that name it itself are refused with "Invalid file name: …"; write
// failures give "Failed to write temp file: …".
Result<std::string> writeTempFile(const std::filesystem::path& tempDir, const std::string& fileName,
                                  const std::vector<std::uint8_t>& data);

}  // namespace vexlo::system
