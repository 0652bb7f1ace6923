#pragma once
// Slash-separated document paths ("projects/p1/messages/m1") relative to a
// database's documents root, and full resource names.

#include <optional>
#include <string>
#include <vector>

namespace vexlo::localcloud {

// "a/b/c" -> {"a","b","c"}; "" -> {}. Empty segments are kept ("a//b" has three).
std::vector<std::string> splitPath(const std::string& path);
bool isAncestorOrSelf(const std::string& ancestor, const std::string& path);
// "projects/p/databases/(default)/documents/a/b" -> "a/b" (the root itself -> "");
// nullopt for a name outside the database.
std::optional<std::string> relativeDocumentPath(const std::string& databaseName, const std::string& name);

}  // namespace vexlo::localcloud
