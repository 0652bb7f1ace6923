#pragma once

#include <string>

namespace vexlo::platform {

// The absolute path of the running program; empty when it cannot be found.
std::string selfExecutablePath();

}  // namespace vexlo::platform
