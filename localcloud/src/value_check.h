#pragma once
// Whether JSON from a client is a well-formed Firestore value (proto3 JSON:
// one member naming the type, a payload of that type), checked before any
// comparison, transform or policy reads it.

#include <optional>
#include <string>

#include "base/json.h"

namespace vexlo::localcloud {

// Maps and arrays nest at most this deep, as in Cloud Firestore.
inline constexpr int kMaxValueDepth = 20;

// nullopt when valid; otherwise what is wrong.
std::optional<std::string> checkValue(const Json& value);
// A document's fields: an object of name -> value.
std::optional<std::string> checkFields(const Json& fields);

}  // namespace vexlo::localcloud
