/*
 * Parses dot-separated decimal release numbers into a list of values and orders two versions
 * number by number, treating a number only one side has as compared against 0. The original text
 * is kept for display, but ordering and equality look only at the parsed values, so "1.01" equals
 * "1.1".
 */
#include "updater/version.h"

#include <algorithm>

namespace vexlo::updater {

Result<Version> Version::parse(std::string_view text) {
  constexpr std::size_t kMaxParts = 4;
  constexpr std::size_t kMaxDigits = 9;
  auto invalid = [&] { return makeError("\"" + std::string(text) + "\" is not a version number"); };
  Version version;
  version.m_text = std::string(text);
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    const std::string_view part =
        text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // Nine digits at most keeps each value below 1,000,000,000, which fits in 32 bits, so the loop
    // below cannot overflow; an empty part rejects "", "1..2" and a trailing dot.
    if (part.empty() || part.size() > kMaxDigits) return invalid();
    std::uint32_t value = 0;
    for (char c : part) {
      if (c < '0' || c > '9') return invalid();
      value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    version.m_parts.push_back(value);
    if (version.m_parts.size() > kMaxParts) return invalid();
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return version;
}

std::strong_ordering operator<=>(const Version& a, const Version& b) {
  const std::size_t n = std::max(a.m_parts.size(), b.m_parts.size());
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t left = i < a.m_parts.size() ? a.m_parts[i] : 0;
    const std::uint32_t right = i < b.m_parts.size() ? b.m_parts[i] : 0;
    if (left != right) return left <=> right;
  }
  return std::strong_ordering::equal;
}

}  // namespace vexlo::updater
