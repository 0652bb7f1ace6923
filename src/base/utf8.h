#pragma once
// UTF-8 validity as the outside world means it: no overlong forms, no
// surrogates, nothing above U+10FFFF.

#include <string_view>

namespace vexlo::base {

bool isValidUtf8(std::string_view text);

}  // namespace vexlo::base
