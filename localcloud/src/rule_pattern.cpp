/*
 * Splits a rules pattern on '/' and matches it against an already-split path one segment at a
 * time. A {name} segment binds exactly one path segment, and a trailing {name=**} binds the
 * remainder.
 */
#include "rule_pattern.h"

namespace vexlo::localcloud {

// An empty pattern yields no segments. A trailing slash adds nothing ("a/" gives {"a"}), while
// "a//b" yields an empty middle segment.
std::vector<std::string_view> patternSegments(std::string_view pattern) {
  std::vector<std::string_view> out;
  while (!pattern.empty()) {
    const std::size_t slash = pattern.find('/');
    out.push_back(pattern.substr(0, slash));
    if (slash == std::string_view::npos) break;
    pattern.remove_prefix(slash + 1);
  }
  return out;
}

std::optional<PathBindings> matchPattern(std::string_view pattern, const std::vector<std::string>& segments) {
  const auto parts = patternSegments(pattern);
  PathBindings vars;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string_view part = parts[i];
    // "{}" is too short to be a wildcard, so it is compared as literal text.
    const bool wildcard = part.size() > 2 && part.front() == '{' && part.back() == '}';
    const std::string_view name = wildcard ? part.substr(1, part.size() - 2) : part;
    if (wildcard && name.ends_with("=**")) {
      if (i + 1 != parts.size()) return std::nullopt;  // the rest of the path, so only last
      std::string rest;
      // When the path ends exactly here, rest is empty, so "a/{r=**}" matches ["a"] with r bound
      // to "".
      for (std::size_t j = i; j < segments.size(); ++j) rest += (j > i ? "/" : "") + segments[j];
      vars.emplace(name.substr(0, name.size() - 3), rest);
      return vars;
    }
    if (i >= segments.size()) return std::nullopt;
    if (!wildcard) {
      if (segments[i] != part) return std::nullopt;
      continue;
    }
    // emplace keeps the first value if a wildcard name appears twice.
    vars.emplace(name, segments[i]);
  }
  // Rejects a path with more segments than the pattern; one with fewer was already rejected in the
  // loop.
  if (parts.size() != segments.size()) return std::nullopt;
  return vars;
}

}  // namespace vexlo::localcloud
