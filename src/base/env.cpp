/*
 * Provides the two EnvLookup implementations, one reading the live process environment and one
 * reading a fixed map, plus the single rule that turns them into a home folder.
 */
#include "base/env.h"

#include <cstdlib>

namespace vexlo::base {

EnvLookup processEnv() {
  return [](const std::string& name) -> std::optional<std::string> {
    // The value is copied into a std::string at once, so the caller never holds getenv's pointer.
    const char* value = std::getenv(name.c_str());  // NOLINT(concurrency-mt-unsafe): nothing in the host sets variables
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
}

EnvLookup fixedEnv(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const std::string& name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

Result<std::filesystem::path> resolveHome(const EnvLookup& env, const std::filesystem::path& accountHome) {
  // An empty or relative HOME, such as "home/me", is ignored and the account home is tried next.
  if (auto home = env("HOME"); home && std::filesystem::path(*home).is_absolute()) return std::filesystem::path(*home);
  if (!accountHome.empty() && accountHome.is_absolute()) return accountHome;
  return makeError("No home folder: HOME is not set to an absolute path and the user database names none");
}

HomeLookup homeFromEnv(EnvLookup env) {
  // The account home passed here is empty, so only an absolute HOME succeeds; otherwise the result
  // is resolveHome's error.
  return [env = std::move(env)] { return resolveHome(env, {}); };
}

}  // namespace vexlo::base
