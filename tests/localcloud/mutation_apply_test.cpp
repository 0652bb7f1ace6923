/*
 * Table-driven check of applyWrite. Each row gives a document's fields before the write (or none),
 * one Firestore Write as JSON, and either the fields expected after, the word "deleted", or the
 * status of an expected error. The loop builds an optional Document, applies the write at the
 * fixed time kNow against the short path "c/d", and inspects the variant result. For error rows it
 * checks the RpcError status. Otherwise it checks the WriteOutcome's fields and both timestamps,
 * and expects one transform result per updateTransforms entry.
 */
#include "mutation_apply.h"

#include <gtest/gtest.h>

namespace vexlo::localcloud {
namespace {

// Microseconds. The server-time row expects exactly this instant as a timestamp, its last six
// digits appearing as the .123456 fraction.
constexpr std::int64_t kNow = 1700000000123456;
// The full resource name goes inside the Write JSON, while applyWrite separately receives the
// short path "c/d".
const char* kName = "projects/p/databases/(default)/documents/c/d";

struct MutationCase {
  const char* name;
  const char* before;  // fields, or nullptr for a missing document
  std::string write;   // Write JSON
  // When error is set, this field is never read.
  const char* after;   // fields, "deleted", or nullptr when an error is expected
  const char* error;   // status when the write must fail
};

// The extra text is spliced in after the update object, so it must begin with a comma:
// update("{}", R"(,"currentDocument":5)") gives
// {"update":{"name":"…","fields":{}},"currentDocument":5}.
std::string update(const char* fields, const char* extra = "") {
  return std::string(R"({"update":{"name":")") + kName + R"(","fields":)" + fields + "}" + extra + "}";
}

TEST(MutationApply, AppliesWritesAsFirestoreDoes) {
  // Notable rows: array union adds each missing value once, even when it is repeated in the
  // argument. Array remove treats integer 1 and double 1.0 as equal, so both are dropped. A masked
  // path missing from fields deletes that field.
  const MutationCase cases[] = {
      {"set replaces every field", R"({"a":{"integerValue":"1"},"b":{"integerValue":"2"}})",
       update(R"({"a":{"integerValue":"5"}})"), R"({"a":{"integerValue":"5"}})", nullptr},
      {"merge keeps fields outside the mask", R"({"a":{"integerValue":"1"},"b":{"integerValue":"2"}})",
       update(R"({"a":{"integerValue":"5"}})", R"(,"updateMask":{"fieldPaths":["a"]})"),
       R"({"a":{"integerValue":"5"},"b":{"integerValue":"2"}})", nullptr},
      {"a masked path absent from fields is deleted (deleteField)",
       R"({"a":{"integerValue":"1"},"b":{"integerValue":"2"}})", update("{}", R"(,"updateMask":{"fieldPaths":["a"]})"),
       R"({"b":{"integerValue":"2"}})", nullptr},
      {"dotted path reaches into a map",
       R"({"m":{"mapValue":{"fields":{"x":{"integerValue":"1"},"y":{"integerValue":"2"}}}}})",
       update(R"({"m":{"mapValue":{"fields":{"x":{"integerValue":"9"}}}}})", R"(,"updateMask":{"fieldPaths":["m.x"]})"),
       R"({"m":{"mapValue":{"fields":{"x":{"integerValue":"9"},"y":{"integerValue":"2"}}}}})", nullptr},
      {"backquoted segment", R"({})",
       update(R"({"a.b":{"booleanValue":true}})", R"(,"updateMask":{"fieldPaths":["`a.b`"]})"),
       R"({"a.b":{"booleanValue":true}})", nullptr},
      {"update of a missing document fails", nullptr,
       update(R"({"a":{"integerValue":"1"}})",
              R"(,"updateMask":{"fieldPaths":["a"]},"currentDocument":{"exists":true})"),
       nullptr, "NOT_FOUND"},
      {"create over an existing document fails", R"({})",
       update(R"({"a":{"integerValue":"1"}})", R"(,"currentDocument":{"exists":false})"), nullptr, "ALREADY_EXISTS"},
      {"stale updateTime fails", R"({})", update("{}", R"(,"currentDocument":{"updateTime":"2001-01-01T00:00:00Z"})"),
       nullptr, "FAILED_PRECONDITION"},
      {"delete", R"({"a":{"integerValue":"1"}})", std::string(R"({"delete":")") + kName + "\"}", "deleted", nullptr},
      {"server time", R"({})",
       update("{}", R"(,"updateTransforms":[{"fieldPath":"t","setToServerValue":"REQUEST_TIME"}])"),
       R"({"t":{"timestampValue":"2023-11-14T22:13:20.123456000Z"}})", nullptr},
      {"array union appends only missing elements", R"({"r":{"arrayValue":{"values":[{"stringValue":"a"}]}}})",
       update(
           "{}",
           R"(,"updateMask":{"fieldPaths":[]},"updateTransforms":[{"fieldPath":"r","appendMissingElements":{"values":[{"stringValue":"b"},{"stringValue":"a"},{"stringValue":"b"}]}}])"),
       R"({"r":{"arrayValue":{"values":[{"stringValue":"a"},{"stringValue":"b"}]}}})", nullptr},
      {"array remove drops every equal element",
       R"({"r":{"arrayValue":{"values":[{"integerValue":"1"},{"stringValue":"x"},{"doubleValue":1.0}]}}})",
       update(
           "{}",
           R"(,"updateMask":{"fieldPaths":[]},"updateTransforms":[{"fieldPath":"r","removeAllFromArray":{"values":[{"integerValue":"1"}]}}])"),
       R"({"r":{"arrayValue":{"values":[{"stringValue":"x"}]}}})", nullptr},
      {"array union on a non-array replaces it", R"({"r":{"stringValue":"s"}})",
       update(
           "{}",
           R"(,"updateMask":{"fieldPaths":[]},"updateTransforms":[{"fieldPath":"r","appendMissingElements":{"values":[{"integerValue":"1"}]}}])"),
       R"({"r":{"arrayValue":{"values":[{"integerValue":"1"}]}}})", nullptr},
      {"increment keeps integers integral", R"({"n":{"integerValue":"40"}})",
       update(
           "{}",
           R"(,"updateMask":{"fieldPaths":[]},"updateTransforms":[{"fieldPath":"n","increment":{"integerValue":"2"}}])"),
       R"({"n":{"integerValue":"42"}})", nullptr},
      {"verify checks without writing", nullptr,
       std::string(R"({"verify":")") + kName + R"(","currentDocument":{"exists":true}})", nullptr, "NOT_FOUND"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<Document> before;
    if (c.before) {
      // The third value is the create time, which the loop later expects to survive the write
      // unchanged.
      before = Document{"c/d", Json::parse(c.before), 5, 6};
    }
    auto result = applyWrite(Json::parse(c.write), "c/d", before, kNow);
    if (c.error) {
      // ASSERT returns from the whole test body, so a wrong alternative ends all remaining rows,
      // not only this one.
      ASSERT_TRUE(std::holds_alternative<RpcError>(result));
      EXPECT_EQ(std::get<RpcError>(result).status, c.error);
      continue;
    }
    // If the result is not a WriteOutcome it must be an RpcError, so the message streamed on
    // failure can always be read.
    ASSERT_TRUE(std::holds_alternative<WriteOutcome>(result)) << std::get<RpcError>(result).message;
    const auto& out = std::get<WriteOutcome>(result);
    // After is non-null here, because rows that expect an error have already continued.
    if (std::string(c.after) == "deleted") {
      EXPECT_FALSE(out.after.has_value());
      continue;
    }
    ASSERT_TRUE(out.after.has_value());
    EXPECT_EQ(out.after->fields, Json::parse(c.after));
    EXPECT_EQ(out.after->updateMicros, kNow);
    // An existing document keeps its create time of 5; a newly created one takes kNow.
    EXPECT_EQ(out.after->createMicros, before ? 5 : kNow);
    // One transform result is expected per updateTransforms entry; a row without that key compares
    // against an empty array, so it expects zero.
    EXPECT_EQ(out.transformResults.size(), Json::parse(c.write).value("updateTransforms", Json::array()).size());
  }
}

}  // namespace
}  // namespace vexlo::localcloud
