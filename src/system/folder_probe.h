#pragma once

#include <filesystem>

namespace vexlo::system {

// Opens `dir` for listing and closes it again at once, reading no entry.
// True when it could be opened.
bool canListFolder(const std::filesystem::path& dir);

}  // namespace vexlo::system
