#pragma once
// Base64 as keys and signatures travel between phones and the desktop: written
// in the URL-safe alphabet without padding, read in either alphabet with or
// without padding (a script's `base64` output works as well as a browser's).

#include <optional>
#include <string>
#include <string_view>

namespace vexlo::trust {

std::string encodeBase64Url(std::string_view bytes);

// Nullopt for any character outside the two alphabets, a misplaced "=", or a
// length no encoder produces.
std::optional<std::string> decodeBase64(std::string_view text);

}  // namespace vexlo::trust
