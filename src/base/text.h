#pragma once
// Small text helpers shared across subsystems.

#include <string>
#include <string_view>

namespace vexlo::base {

// Removes ASCII white space (space, tab, CR, LF, FF, VT) from both ends.
inline std::string trimAsciiSpace(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(kSpace) - first + 1));
}

}  // namespace vexlo::base
