#pragma once
// Dotted field paths ("a.b", "`odd key`.c") over a document's fields map,
// where nested maps are Firestore values of the form {"mapValue":{"fields":…}}.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace vexlo::localcloud {

using FieldPath = std::vector<std::string>;

std::optional<FieldPath> parseFieldPath(std::string_view text);
std::string formatFieldPath(const FieldPath& path);

// fields is a JSON object of name -> Value. Returns nullptr when absent.
const Json* getField(const Json& fields, const FieldPath& path);
// Creates intermediate maps, replacing non-map values on the way.
void setField(Json& fields, const FieldPath& path, Json value);
void eraseField(Json& fields, const FieldPath& path);

}  // namespace vexlo::localcloud
