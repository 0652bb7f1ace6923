#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vexlo::system {

// Turns a clipboard reader's output (one path per line) into the path list
// the page gets: decoded with replacement, trimmed, split on line feeds
// (dropping a preceding carriage return), every trailing "/" removed, empty
// lines dropped, order kept.
std::vector<std::string> parsePathLines(std::string_view rawOutput);

}  // namespace vexlo::system
