#pragma once
// File and folder names that usually hold keys, tokens or passwords. A file
// an answer asks to upload is refused when any name on its way below the
// project folder matches, whatever the rest of the path says: the answer may
// repeat what a stranger's repository told Claude to send.

#include <optional>
#include <string>
#include <string_view>

namespace vexlo::system {

// The pattern (as listed, "*" for any run of characters) that `name`
// matches, ignoring ASCII case; nullopt when it looks harmless.
std::optional<std::string> secretPattern(std::string_view name);

}  // namespace vexlo::system
