#pragma once
// UTF-8 as the outside world means it: no overlong forms, no surrogates,
// nothing above U+10FFFF. Text that reaches the page must be valid (JSON
// strings are), but what we read from files, tools, installers and the
// environment is just bytes.

#include <string>
#include <string_view>

namespace vexlo::base {

// Fast for mostly-ASCII text (the stream reader checks every line with it).
bool isValidUtf8(std::string_view text);

// Every ill-formed sequence replaced by U+FFFD, the way lossy decoders do it
// (one replacement per maximal invalid subpart, as Unicode recommends).
[[nodiscard]] std::string toValidUtf8(std::string_view bytes);

// Removes Unicode White_Space from both ends of valid UTF-8 text.
[[nodiscard]] std::string trimWhitespace(std::string_view text);

}  // namespace vexlo::base
