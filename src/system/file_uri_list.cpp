#include "system/file_uri_list.h"

#include <optional>
#include <utility>

#include "base/text.h"

namespace vexlo::system {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percentDecode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // An escape needs two hex digits after '%': "a%20b" gives "a b", while "%zz" or a "%4" at the
    // end is kept as written.
    if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2])));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

bool startsWithIgnoringCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    // Only the `s` side is lowered, so `prefix` must already be lower case.
    if (base::asciiLower(s[i]) != prefix[i]) return false;
  }
  return true;
}

std::optional<std::string> localPath(std::string_view uri) {
  constexpr std::string_view kScheme = "file://";
  if (!startsWithIgnoringCase(uri, kScheme)) return std::nullopt;
  uri.remove_prefix(kScheme.size());
  const std::size_t slash = uri.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view host = uri.substr(0, slash);
  if (!host.empty() && host != "localhost") return std::nullopt;
  std::string path = percentDecode(uri.substr(slash));
  // A decoded line break would split one path into two lines for the page,
  // and a NUL cannot be part of a path.
  if (path.find_first_of(std::string_view("\n\r\0", 3)) != std::string::npos) return std::nullopt;
  return path;
}

std::vector<std::string> pathsFromLines(std::string_view body, bool skipFirstLine) {
  std::vector<std::string> paths;
  bool first = true;
  std::size_t start = 0;
  while (start < body.size()) {
    std::size_t end = body.find('\n', start);
    if (end == std::string_view::npos) end = body.size();
    std::string_view line = body.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // exchange clears the flag on the first line whatever that line holds, so only that line is
    // skipped, even when it is blank.
    if (std::exchange(first, false) && skipFirstLine) continue;
    if (line.empty() || line.front() == '#') continue;
    if (auto path = localPath(line)) paths.push_back(std::move(*path));
  }
  return paths;
}

}  // namespace

std::vector<std::string> pathsFromUriList(std::string_view body) { return pathsFromLines(body, false); }

std::vector<std::string> pathsFromGnomeCopiedFiles(std::string_view body) { return pathsFromLines(body, true); }

}  // namespace vexlo::system
