/*
 * Splits slash-separated paths into segments, tests whether one path lies at or under another, and
 * strips a database's "/documents" root off a full resource name. Each function is a standalone
 * string routine with no shared state.
 */
#include "document_path.h"

namespace vexlo::localcloud {

std::vector<std::string> splitPath(const std::string& path) {
  std::vector<std::string> out;
  if (path.empty()) return out;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) {
      out.push_back(path.substr(start));
      return out;
    }
    out.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
}

bool isAncestorOrSelf(const std::string& ancestor, const std::string& path) {
  // Requiring a '/' right after the prefix keeps "a/bc" from counting as under "a/b".
  return path == ancestor || (path.size() > ancestor.size() && path.compare(0, ancestor.size(), ancestor) == 0 &&
                              path[ancestor.size()] == '/');
}

std::optional<std::string> relativeDocumentPath(const std::string& databaseName, const std::string& name) {
  const std::string root = databaseName + "/documents";
  if (name == root) return std::string();
  if (name.size() > root.size() + 1 && name.compare(0, root.size() + 1, root + "/") == 0) {
    return name.substr(root.size() + 1);
  }
  return std::nullopt;
}

}  // namespace vexlo::localcloud
