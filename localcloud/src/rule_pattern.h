#pragma once
// Match patterns of the Firebase rules language, written from the service's
// root: "projects/{projectId}/messages/{messageId}". {name} takes one path
// segment, {name=**} (last only) the rest of the path, none or more segments.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexlo::localcloud {

using PathBindings = std::map<std::string, std::string, std::less<>>;

// The wildcards' values when the whole path matches; nullopt otherwise.
// A {name=**} value is the rest of the path joined with '/'.
std::optional<PathBindings> matchPattern(std::string_view pattern, const std::vector<std::string>& segments);

// The pattern's segments ("a/{b}" -> {"a", "{b}"}).
std::vector<std::string_view> patternSegments(std::string_view pattern);

}  // namespace vexlo::localcloud
