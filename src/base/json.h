#pragma once
#include <nlohmann/json.hpp>

namespace vexlo {
using Json = nlohmann::json;
// Keeps member order as read; use for files of other programs where we do not
// want to reorder what we do not own. (The shared settings files are sorted by
// key on purpose, so most code uses Json.)
using OrderedJson = nlohmann::ordered_json;
}  // namespace vexlo
