#pragma once
// Release versions ("1.0.107"): dot-separated decimal numbers, compared
// number by number, a missing number counting as 0 ("1.1" == "1.1.0").

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace vexlo::updater {

class Version {
 public:
  // Accepts one to four numbers of up to nine digits each; anything else
  // (letters, a leading "v", empty parts, spaces) is an error.
  static Result<Version> parse(std::string_view text);

  [[nodiscard]] const std::string& text() const { return m_text; }

  friend std::strong_ordering operator<=>(const Version& a, const Version& b);
  friend bool operator==(const Version& a, const Version& b) { return std::is_eq(a <=> b); }

 private:
  std::vector<std::uint32_t> m_parts;
  std::string m_text;
};

}  // namespace vexlo::updater
