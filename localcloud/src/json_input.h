#pragma once
// JSON from outside, read defensively: parsing refuses deep nesting before
// anything recursive sees the value, and typed reads of an object's members
// record the first member of the wrong type instead of throwing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"

namespace vexlo::localcloud {

// Arrays and objects nested deeper than this are refused. Firestore values
// nest at most 20 maps deep, a little over 60 JSON levels with their wrappers.
inline constexpr int kMaxJsonDepth = 128;

// nullopt for text that is not JSON or nests deeper than kMaxJsonDepth.
std::optional<Json> parseJsonBounded(std::string_view text);
// The deepest array/object nesting of a JSON text (strings skipped); stops counting past limit.
int jsonNestingDepth(std::string_view text, int limit);

// Reads members of a JSON object. Absent and null members give the fallback;
// a member of another type gives the fallback and marks the reader failed.
class FieldReader {
 public:
  explicit FieldReader(const Json& object);

  std::string text(const char* key, std::string fallback = {});
  bool flag(const char* key, bool fallback = false);
  // Integers as numbers or as decimal text (proto3 JSON writes int64 as text).
  std::optional<std::int64_t> integer(const char* key);
  // nullptr when absent; marks the reader failed when present but not of the kind.
  const Json* object(const char* key);
  const Json* array(const char* key);
  bool has(const char* key) const;

  bool ok() const { return m_error.empty(); }
  // "email must be a string"
  const std::string& error() const { return m_error; }

 private:
  const Json* member(const char* key) const;
  void fail(const char* key, const char* kind);

  const Json& m_object;
  std::string m_error;
};

// Decimal int64 text ("-12"); nullopt for anything else, including overflow.
std::optional<std::int64_t> parseInt64(std::string_view text);

}  // namespace vexlo::localcloud
