#pragma once

#include <filesystem>

namespace vexlo::platform {

// The current user's home folder from the user database; empty when unknown.
std::filesystem::path accountHomeDir();

}  // namespace vexlo::platform
