#pragma once
// Text placed into XML or HTML, as element content or a quoted attribute
// value: the five markup characters become entities.

#include <string>
#include <string_view>

namespace vexlo::shell {

std::string escapeMarkup(std::string_view text);

}  // namespace vexlo::shell
