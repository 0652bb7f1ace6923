#pragma once
// Where the Claude Code program is. A fixed, ordered list of candidates and
// an existence probe; the first candidate that exists wins. Nothing is cached,
// so an installation that finishes while the host runs is seen at once.
// Internal routines only: no command of their own (check_claude wraps them).

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/env.h"

namespace vexlo::runner {

// The parts of the host's environment the runner and the locator read. Passed
// in, so tests use a temporary home folder.
struct HostEnvironment {
  // The user's home folder (base::resolveHome's rule); nullopt when it is
  // unknown or not valid UTF-8 text.
  std::optional<std::string> home;
  // PATH of the host; nullopt when unset or not valid UTF-8 text.
  std::optional<std::string> path;

  // Read through the host's environment reader and home lookup.
  static HostEnvironment from(const base::EnvLookup& env, const base::HomeLookup& home);
};

// True when a file-status query that follows symbolic links succeeds: any
// kind of entry counts, a dangling link does not, permissions are not tested.
using ExistsProbe = std::function<bool(const std::string& path)>;
bool pathExists(const std::string& path);

// "{home}/.local/bin/claude" (when the home folder is known),
// "/usr/local/bin/claude", "/snap/bin/claude", then "{dir}/claude" for each
// absolute folder of the host's PATH, in that order. A bare "claude" is never a candidate, and neither are empty or
// relative PATH entries: those would resolve against the working directory,
// and a cloned project holding a program named claude would then run.
std::vector<std::string> getClaudeCandidates(const HostEnvironment& env);

// The first candidate that exists, or nullopt when none does.
std::optional<std::string> findInstalledClaude(const HostEnvironment& env, const ExistsProbe& exists = pathExists);

// The first candidate that exists, else the first candidate all the same:
// never fails, never empty. Starting a missing program then fails where the
// caller reports it.
std::string findClaudePath(const HostEnvironment& env, const ExistsProbe& exists = pathExists);

}  // namespace vexlo::runner
