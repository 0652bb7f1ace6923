#include "system/env_lookup.h"

#include <cstdlib>

namespace vexlo::system {

EnvLookup processEnv() {
  return [](const std::string& name) -> std::optional<std::string> {
    const char* value = std::getenv(name.c_str());  // NOLINT(concurrency-mt-unsafe): nothing in the host sets variables
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
}

}  // namespace vexlo::system
