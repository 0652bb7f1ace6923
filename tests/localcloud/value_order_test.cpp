/*
 * Checks ordering and equality of values in the typed-JSON form, where each value is a one-key
 * object such as integerValue or mapValue. A table of ordered pairs drives one test, which checks
 * each pair in both directions and checks that a value equals itself. A second test covers
 * valuesEqual and arrayContains. There, integers and doubles compare as numbers, but NaN never
 * matches anything.
 */
#include "value_order.h"

#include <gtest/gtest.h>

namespace vexlo::localcloud {
namespace {

// Shorthand so each table row can be written as raw JSON text.
Json v(const char* text) { return Json::parse(text); }

// One ordering fact. The name labels the row in failure output through SCOPED_TRACE, and lower
// must compare strictly below higher.
struct OrderCase {
  const char* name;
  const char* lower;
  const char* higher;
};

// Each row: lower sorts strictly before higher.
const OrderCase kOrder[] = {
    {"null before false", R"({"nullValue":null})", R"({"booleanValue":false})"},
    {"false before true", R"({"booleanValue":false})", R"({"booleanValue":true})"},
    {"boolean before number", R"({"booleanValue":true})", R"({"integerValue":"-5"})"},
    {"NaN before every number", R"({"doubleValue":"NaN"})", R"({"doubleValue":"-Infinity"})"},
    {"integer below double", R"({"integerValue":"2"})", R"({"doubleValue":2.5})"},
    {"double below integer", R"({"doubleValue":-0.5})", R"({"integerValue":"0"})"},
    {"large integers exactly", R"({"integerValue":"9007199254740992"})", R"({"integerValue":"9007199254740993"})"},
    {"number before timestamp", R"({"doubleValue":1e300})", R"({"timestampValue":"1970-01-01T00:00:00Z"})"},
    {"timestamps by nanos", R"({"timestampValue":"2024-01-01T00:00:00.000000001Z"})",
     R"({"timestampValue":"2024-01-01T00:00:00.000000002Z"})"},
    {"timestamp offsets", R"({"timestampValue":"2024-01-01T01:00:00+02:00"})",
     R"({"timestampValue":"2024-01-01T00:00:00Z"})"},
    {"timestamp before string", R"({"timestampValue":"2999-01-01T00:00:00Z"})", R"({"stringValue":""})"},
    {"strings by UTF-8 bytes", R"({"stringValue":"Z"})", R"({"stringValue":"a"})"},
    {"BMP before astral by UTF-8", "{\"stringValue\":\"\\uffff\"}", "{\"stringValue\":\"\\ud83d\\ude00\"}"},
    {"string before bytes", R"({"stringValue":"zzz"})", R"({"bytesValue":"AA=="})"},
    {"bytes by decoded value", R"({"bytesValue":"AQ=="})", R"({"bytesValue":"/w=="})"},
    {"bytes before reference", R"({"bytesValue":"/w=="})",
     R"({"referenceValue":"projects/p/databases/(default)/documents/a/b"})"},
    {"references by segment", R"({"referenceValue":"p/d/documents/a/b"})",
     R"({"referenceValue":"p/d/documents/a-/b"})"},
    {"reference before geo point", R"({"referenceValue":"x"})", R"({"geoPointValue":{"latitude":-90,"longitude":0}})"},
    {"geo by latitude then longitude", R"({"geoPointValue":{"latitude":1,"longitude":5}})",
     R"({"geoPointValue":{"latitude":1,"longitude":6}})"},
    {"geo before array", R"({"geoPointValue":{"latitude":90,"longitude":180}})", R"({"arrayValue":{}})"},
    {"arrays elementwise", R"({"arrayValue":{"values":[{"integerValue":"1"},{"integerValue":"9"}]}})",
     R"({"arrayValue":{"values":[{"integerValue":"2"}]}})"},
    {"shorter array first", R"({"arrayValue":{"values":[{"integerValue":"1"}]}})",
     R"({"arrayValue":{"values":[{"integerValue":"1"},{"nullValue":null}]}})"},
    {"array before map", R"({"arrayValue":{"values":[{"stringValue":"z"}]}})", R"({"mapValue":{}})"},
    {"maps by key then value", R"({"mapValue":{"fields":{"a":{"integerValue":"2"}}}})",
     R"({"mapValue":{"fields":{"b":{"integerValue":"1"}}}})"},
};

// Rows that mix types fix the rank of each type: null < boolean < number < timestamp < string <
// bytes < reference < geo point < array < map. Rows of the same type check the order within that
// type, such as bytes compared after decoding and arrays compared element by element.
TEST(ValueOrder, SortsAcrossAndWithinTypes) {
  for (const auto& c : kOrder) {
    SCOPED_TRACE(c.name);
    // Only the sign is checked, so compareValues may return any negative or positive magnitude.
    EXPECT_LT(compareValues(v(c.lower), v(c.higher)), 0);
    EXPECT_GT(compareValues(v(c.higher), v(c.lower)), 0);
    // Self-comparison must give zero. Only the lower value of each row is checked against itself.
    EXPECT_EQ(compareValues(v(c.lower), v(c.lower)), 0);
  }
}

TEST(ValueOrder, EqualityTreatsIntegersAndDoublesAsNumbersButNeverMatchesNaN) {
  EXPECT_TRUE(valuesEqual(v(R"({"integerValue":"3"})"), v(R"({"doubleValue":3.0})")));
  EXPECT_TRUE(valuesEqual(v(R"({"doubleValue":-0.0})"), v(R"({"doubleValue":0.0})")));
  // NaN is unequal even to itself, although the ordering test ranks NaN below every other number.
  EXPECT_FALSE(valuesEqual(v(R"({"doubleValue":"NaN"})"), v(R"({"doubleValue":"NaN"})")));
  EXPECT_FALSE(valuesEqual(v(R"({"stringValue":"1"})"), v(R"({"integerValue":"1"})")));
  // Membership uses the same numeric equality. The double 1 matches the integer 1, and the string
  // element does not match.
  EXPECT_TRUE(arrayContains(v(R"({"arrayValue":{"values":[{"stringValue":"a"},{"integerValue":"1"}]}})"),
                            v(R"({"doubleValue":1})")));
  // An arrayValue with no values key contains nothing, not even null.
  EXPECT_FALSE(arrayContains(v(R"({"arrayValue":{}})"), v(R"({"nullValue":null})")));
}

}  // namespace
}  // namespace vexlo::localcloud
