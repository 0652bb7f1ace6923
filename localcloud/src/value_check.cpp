/*
 * Walks client JSON recursively and returns the first problem it finds as text, or nullopt when
 * the whole value is a well-formed typed value. checkAt handles one value through its single type
 * member, and checkFieldsAt checks each member of a fields object. The two recurse into each other
 * through mapValue, and depth counts how many maps and arrays enclose the current value. The
 * public checkValue and checkFields start that count at zero.
 */
#include "value_check.h"

#include "json_input.h"
#include "timestamp.h"

namespace vexlo::localcloud {

namespace {

// Declared ahead because checkFieldsAt calls it before its definition.
std::optional<std::string> checkAt(const Json& value, int depth);

std::optional<std::string> checkFieldsAt(const Json& fields, int depth) {
  if (!fields.is_object()) return "fields must be an object";
  for (auto it = fields.begin(); it != fields.end(); ++it) {
    if (auto err = checkAt(it.value(), depth)) return err;
  }
  return std::nullopt;
}

bool isDoubleText(const std::string& s) { return s == "NaN" || s == "Infinity" || s == "-Infinity"; }

std::optional<std::string> checkAt(const Json& value, int depth) {
  // An empty object, or one with more than one member, is rejected here, so the begin() reads
  // below always see exactly one member.
  if (!value.is_object() || value.size() != 1) return "a value must be an object with one member naming its type";
  const std::string& kind = value.begin().key();
  const Json& payload = value.begin().value();
  auto wrong = [&kind]() -> std::optional<std::string> { return "malformed " + kind; };
  // Accepts either JSON null or the enum name as text.
  if (kind == "nullValue") return payload.is_null() || payload == "NULL_VALUE" ? std::nullopt : wrong();
  if (kind == "booleanValue") return payload.is_boolean() ? std::nullopt : wrong();
  if (kind == "integerValue") {
    // JSON integers are accepted unless an unsigned one exceeds INT64_MAX. For example,
    // 9223372036854775808 is held as unsigned and falls through to the string test, which it
    // fails. Text forms must pass parseInt64.
    if (payload.is_number_integer() && !(payload.is_number_unsigned() && payload.get<std::uint64_t>() > INT64_MAX)) {
      return std::nullopt;
    }
    return payload.is_string() && parseInt64(payload.get_ref<const std::string&>()) ? std::nullopt : wrong();
  }
  if (kind == "doubleValue") {
    // In text form, only the three non-finite names are accepted. A quoted ordinary number such as
    // "1.5" is malformed.
    return payload.is_number() || (payload.is_string() && isDoubleText(payload.get<std::string>())) ? std::nullopt
                                                                                                    : wrong();
  }
  if (kind == "timestampValue") {
    if (payload.is_string()) return parseTimestamp(payload.get<std::string>()) ? std::nullopt : wrong();
    if (!payload.is_object()) return wrong();
    // In object form, each part may be absent, but a part that is present must be a JSON integer.
    // Its range is not checked here.
    for (const char* part : {"seconds", "nanos"}) {
      auto it = payload.find(part);
      if (it != payload.end() && !it->is_number_integer()) return wrong();
    }
    return std::nullopt;
  }
  if (kind == "stringValue" || kind == "bytesValue" || kind == "referenceValue") {
    return payload.is_string() ? std::nullopt : wrong();
  }
  if (kind == "geoPointValue") {
    if (!payload.is_object()) return wrong();
    // Latitude and longitude may be absent, and may be any JSON number when present. Their ranges
    // are not checked.
    for (const char* part : {"latitude", "longitude"}) {
      auto it = payload.find(part);
      if (it != payload.end() && !it->is_number()) return wrong();
    }
    return std::nullopt;
  }
  if (kind == "arrayValue" || kind == "mapValue") {
    // Depth is checked before the payload, so a map or array at depth 20 fails even when empty.
    // The outermost value is at depth 0, so the 21st nested level is the first one refused.
    if (depth >= kMaxValueDepth) return "maps and arrays nest more than 20 levels deep";
    if (!payload.is_object()) return wrong();
    if (kind == "arrayValue") {
      auto values = payload.find("values");
      // A missing or null values member stands for an empty array.
      if (values == payload.end() || values->is_null()) return std::nullopt;
      if (!values->is_array()) return wrong();
      for (const Json& element : *values) {
        if (auto err = checkAt(element, depth + 1)) return err;
      }
      return std::nullopt;
    }
    auto fields = payload.find("fields");
    // A missing or null fields member stands for an empty map.
    if (fields == payload.end() || fields->is_null()) return std::nullopt;
    return checkFieldsAt(*fields, depth + 1);
  }
  // Reached for any other type name, including a misspelled one.
  return "unknown value type " + kind;
}

}  // namespace

std::optional<std::string> checkValue(const Json& value) { return checkAt(value, 0); }

std::optional<std::string> checkFields(const Json& fields) { return checkFieldsAt(fields, 0); }

}  // namespace vexlo::localcloud
