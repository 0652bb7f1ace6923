/*
 * Builds an ordered list of possible Claude Code locations from the home folder, two fixed folders
 * and the host's PATH, and picks the first one the probe reports as existing. Nothing is cached
 * between calls.
 */
#include "runner/claude_locator.h"

#include <sys/stat.h>

#include <string_view>

#include "base/utf8.h"

namespace vexlo::runner {

namespace {

std::optional<std::string> asText(std::optional<std::string> value) {
  // Text that is not valid UTF-8 counts as unknown, the same as an unset value.
  if (!value || !base::isValidUtf8(*value)) return std::nullopt;
  return value;
}

}  // namespace

HostEnvironment HostEnvironment::from(const base::EnvLookup& env, const base::HomeLookup& home) {
  auto folder = home();
  return HostEnvironment{folder ? asText(folder->string()) : std::nullopt, asText(env("PATH"))};
}

bool pathExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::vector<std::string> getClaudeCandidates(const HostEnvironment& env) {
  std::vector<std::string> candidates;
  if (env.home && !env.home->empty()) candidates.push_back(*env.home + "/.local/bin/claude");
  candidates.insert(candidates.end(), {"/usr/local/bin/claude", "/snap/bin/claude"});
  if (!env.path) return candidates;
  std::string_view rest = *env.path;
  // Splits PATH on ':'. For example, "/usr/bin::bin" yields only "/usr/bin/claude", because the
  // empty and relative entries are skipped. A trailing colon leaves one empty entry, which is also
  // skipped.
  for (;;) {
    const auto colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    if (!dir.empty() && dir.front() == '/') candidates.push_back(std::string(dir) + "/claude");
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return candidates;
}

std::optional<std::string> findInstalledClaude(const HostEnvironment& env, const ExistsProbe& exists) {
  for (auto& candidate : getClaudeCandidates(env)) {
    if (exists(candidate)) return std::move(candidate);
  }
  return std::nullopt;
}

std::string findClaudePath(const HostEnvironment& env, const ExistsProbe& exists) {
  if (auto found = findInstalledClaude(env, exists)) return *found;
  // This is never empty, because the two fixed folders are always in the list.
  return getClaudeCandidates(env).front();
}

}  // namespace vexlo::runner
