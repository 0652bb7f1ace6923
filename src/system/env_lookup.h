#pragma once
// Environment variables are read through this seam so tests never have to
// change the test process's own environment.

#include <functional>
#include <optional>
#include <string>

namespace vexlo::system {

// nullopt when the variable is not set.
using EnvLookup = std::function<std::optional<std::string>(const std::string& name)>;

// Reads the process environment.
EnvLookup processEnv();

}  // namespace vexlo::system
