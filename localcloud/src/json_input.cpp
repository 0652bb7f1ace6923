/*
 * Guards JSON from outside. A linear scan measures bracket nesting before the recursive parser
 * runs, and a decimal int64 parser accepts only a whole string. FieldReader reads typed members of
 * an object, keeping only the first type mismatch as its error while every read still returns a
 * usable fallback.
 */
#include "json_input.h"

#include <charconv>

namespace vexlo::localcloud {

int jsonNestingDepth(std::string_view text, int limit) {
  int depth = 0, deepest = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        // Skips the escaped character, so an escaped quote inside a string does not end it.
        ++i;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // Example: "[{}]" reaches depth 2; with limit 128 the scan returns 129 as soon as the 129th
      // opener appears, without reading the rest.
      deepest = std::max(deepest, ++depth);
      if (deepest > limit) return deepest;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

std::optional<Json> parseJsonBounded(std::string_view text) {
  if (jsonNestingDepth(text, kMaxJsonDepth) > kMaxJsonDepth) return std::nullopt;
  // With exceptions off, a syntax error yields a discarded value instead of throwing.
  Json parsed = Json::parse(text.begin(), text.end(), nullptr, false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

std::optional<std::int64_t> parseInt64(std::string_view text) {
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // from_chars takes no leading '+' or space, so such text fails; a leftover tail as in "12a" or
  // an out-of-range value also gives nullopt.
  if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

FieldReader::FieldReader(const Json& object) : m_object(object) {
  // The error is set up front; member() then finds nothing, so every read returns its fallback.
  if (!object.is_object()) m_error = "request must be a JSON object";
}

const Json* FieldReader::member(const char* key) const {
  if (!m_object.is_object()) return nullptr;
  auto it = m_object.find(key);
  // An explicit null counts as absent and gives the fallback without failing.
  if (it == m_object.end() || it->is_null()) return nullptr;
  return &*it;
}

bool FieldReader::has(const char* key) const { return member(key) != nullptr; }

void FieldReader::fail(const char* key, const char* kind) {
  // Only the first failure is kept, so error() names the earliest bad member.
  if (m_error.empty()) m_error = std::string(key) + " must be " + kind;
}

std::string FieldReader::text(const char* key, std::string fallback) {
  const Json* v = member(key);
  if (!v) return fallback;
  if (!v->is_string()) {
    fail(key, "a string");
    return fallback;
  }
  return v->get<std::string>();
}

bool FieldReader::flag(const char* key, bool fallback) {
  const Json* v = member(key);
  if (!v) return fallback;
  if (!v->is_boolean()) {
    fail(key, "a boolean");
    return fallback;
  }
  return v->get<bool>();
}

std::optional<std::int64_t> FieldReader::integer(const char* key) {
  const Json* v = member(key);
  if (!v) return std::nullopt;
  if (v->is_number_integer()) {
    // Unsigned values above INT64_MAX would not fit in int64, so they fail; floating-point numbers
    // fall through to the failure below.
    if (v->is_number_unsigned() && v->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
      fail(key, "an integer");
      return std::nullopt;
    }
    return v->get<std::int64_t>();
  }
  if (v->is_string()) {
    if (auto parsed = parseInt64(v->get_ref<const std::string&>())) return parsed;
  }
  fail(key, "an integer");
  return std::nullopt;
}

const Json* FieldReader::object(const char* key) {
  const Json* v = member(key);
  if (v && !v->is_object()) {
    fail(key, "an object");
    return nullptr;
  }
  return v;
}

const Json* FieldReader::array(const char* key) {
  const Json* v = member(key);
  if (v && !v->is_array()) {
    fail(key, "a list");
    return nullptr;
  }
  return v;
}

}  // namespace vexlo::localcloud
