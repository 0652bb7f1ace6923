#pragma once
// The environment, read through a seam: subsystems get an `EnvLookup` (and,
// for the home folder, a `HomeLookup`) passed in, so tests never change the
// test process's own environment. `processEnv` is the real reader,
// `fixedEnv` the fake beside it.

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "base/result.h"

namespace vexlo::base {

// nullopt when the variable is not set.
using EnvLookup = std::function<std::optional<std::string>(const std::string& name)>;

// Reads the process environment at each call.
EnvLookup processEnv();

// A fixed set of variables (tests).
EnvLookup fixedEnv(std::map<std::string, std::string> vars);

// The user's home folder, or the error text of `resolveHome`.
using HomeLookup = std::function<Result<std::filesystem::path>()>;

// The one rule for the home folder: HOME when it is an absolute path; else
// `accountHome`, which the platform fills from the user database (USERPROFILE
// on Windows) and leaves empty when it knows none; else an error. Never a
// guessed folder: a made-up home would send Claude Code's settings, the
// private Node.js and the login to a place that is not the user's.
Result<std::filesystem::path> resolveHome(const EnvLookup& env, const std::filesystem::path& accountHome);

// HOME by the rule above with no user database to fall back on (tests, and
// the command table built without a platform).
HomeLookup homeFromEnv(EnvLookup env);

}  // namespace vexlo::base
