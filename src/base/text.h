#pragma once
// Small text helpers shared across subsystems.

#include <string>
#include <string_view>
#include <system_error>

namespace vexlo::base {

// Removes ASCII white space (space, tab, CR, LF, FF, VT) from both ends.
inline std::string trimAsciiSpace(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(kSpace) - first + 1));
}

// The ASCII lower-case form of `c`; other bytes (UTF-8 among them) are left
// as they are, as the file systems that ignore case compare them.
constexpr char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The system's description of an errno value ("No such file or directory"),
// the {error} part of most command errors.
inline std::string errnoText(int err) { return std::generic_category().message(err); }

}  // namespace vexlo::base
