#pragma once

#include <map>
#include <string>

#include "system/env_lookup.h"

namespace vexlo::testing {

inline system::EnvLookup envOf(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const std::string& name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

}  // namespace vexlo::testing
