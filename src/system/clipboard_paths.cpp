/*
 * Turns a clipboard reader's raw output into a list of paths, one for each non-empty line.
 */
#include "system/clipboard_paths.h"

#include "base/utf8.h"

namespace vexlo::system {

std::vector<std::string> parsePathLines(std::string_view rawOutput) {
  const std::string text = base::trimWhitespace(base::toValidUtf8(rawOutput));
  std::vector<std::string> paths;
  std::size_t start = 0;
  // An all-whitespace input skips the loop. The loop ends once `start` passes the end of the text.
  while (start <= text.size() && !text.empty()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    while (!line.empty() && line.back() == '/') line.pop_back();
    if (!line.empty()) paths.push_back(std::move(line));
    start = end + 1;
  }
  return paths;
}

}  // namespace vexlo::system
