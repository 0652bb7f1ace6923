#pragma once
// Text that reaches the page must be valid UTF-8 (JSON strings are), but what
// we read from files, tools and the environment is just bytes.

#include <string>
#include <string_view>

namespace vexlo::system {

[[nodiscard]] bool isValidUtf8(std::string_view bytes);

// Every ill-formed sequence replaced by U+FFFD, the way lossy decoders do it
// (one replacement per maximal invalid subpart).
[[nodiscard]] std::string toValidUtf8(std::string_view bytes);

// Removes Unicode White_Space from both ends of valid UTF-8 text.
[[nodiscard]] std::string trimWhitespace(std::string_view text);

}  // namespace vexlo::system
