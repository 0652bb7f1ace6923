#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>

#include "base/result.h"

namespace vexlo::system {

// The whole content of a file. The error is the system's description (a
// folder gives "Is a directory"; more than `maxBytes` gives "File too large",
// and reading stops there). Never throws.
Result<std::string> readWholeFile(const std::filesystem::path& path,
                                  std::uint64_t maxBytes = std::numeric_limits<std::uint64_t>::max());

}  // namespace vexlo::system
