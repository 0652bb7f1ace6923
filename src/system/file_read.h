#pragma once

#include <filesystem>
#include <string>

#include "base/result.h"

namespace vexlo::system {

// The whole content of a file. The error is the system's description (a
// folder gives "Is a directory"). Never throws.
Result<std::string> readWholeFile(const std::filesystem::path& path);

}  // namespace vexlo::system
