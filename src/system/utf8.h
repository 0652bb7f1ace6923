#pragma once
// Text that reaches the page must be valid UTF-8 (JSON strings are), but what
// we read from files, tools and the environment is just bytes.

#include <string>
#include <string_view>

#include "base/utf8.h"

namespace vexlo::system {

// One validity rule for the whole host (the stream reader's fast one).
using base::isValidUtf8;

// Every ill-formed sequence replaced by U+FFFD, the way lossy decoders do it
// (one replacement per maximal invalid subpart).
[[nodiscard]] std::string toValidUtf8(std::string_view bytes);

// Removes Unicode White_Space from both ends of valid UTF-8 text.
[[nodiscard]] std::string trimWhitespace(std::string_view text);

}  // namespace vexlo::system
