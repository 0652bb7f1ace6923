/*
 * Runs structured queries from Query::parse against seven fixed documents and compares the IDs
 * that run returns, in order. The cases cover field, unary and composite filters, ordering,
 * cursors, limit and offset. Every query uses parent "rooms/r1" and collection "msgs", so the
 * documents under r2 and under a nested collection must never show up. A second test checks
 * inScope for a parent-scoped query and for a collection group, and checks that an empty or
 * slash-holding "from" is refused.
 */
#include "query_matcher.h"

#include <gtest/gtest.h>

#include <deque>

namespace vexlo::localcloud {
namespace {

const std::string kDb = "projects/p/databases/(default)";

// Five documents sit directly in rooms/r1/msgs, one sits in rooms/r2, and one is nested under
// a/deeper. Field n is an integer, a double, null or missing (on e), which exercises mixed-type
// comparisons.
std::deque<Document> fixture() {
  auto doc = [](std::string path, const char* fields) {
    Document d;
    d.path = std::move(path);
    d.fields = Json::parse(fields);
    return d;
  };
  return {
      doc("rooms/r1/msgs/a",
          R"({"n":{"integerValue":"1"},"role":{"stringValue":"user"},"tags":{"arrayValue":{"values":[{"stringValue":"x"}]}}})"),
      doc("rooms/r1/msgs/b", R"({"n":{"doubleValue":2.5},"role":{"stringValue":"status"}})"),
      doc("rooms/r1/msgs/c",
          R"({"n":{"integerValue":"3"},"role":{"stringValue":"user"},"tags":{"arrayValue":{"values":[{"stringValue":"y"}]}}})"),
      doc("rooms/r1/msgs/d", R"({"role":{"stringValue":"user"},"n":{"nullValue":null}})"),
      doc("rooms/r1/msgs/e",
          R"({"role":{"stringValue":"system"},"meta":{"mapValue":{"fields":{"k":{"stringValue":"v"}}}}})"),
      doc("rooms/r2/msgs/z", R"({"n":{"integerValue":"1"},"role":{"stringValue":"user"}})"),
      doc("rooms/r1/msgs/a/deeper/q", R"({"n":{"integerValue":"1"}})"),
  };
}

// Builds a fieldFilter as text. The field and op are spliced inside quotes, and value is inserted
// as raw JSON.
std::string filter(const char* field, const char* op, const char* value) {
  return std::string(R"({"fieldFilter":{"field":{"fieldPath":")") + field + R"("},"op":")" + op + R"(","value":)" +
         value + "}}";
}

struct QueryCase {
  const char* name;
  // An empty string means the bare "from" query. Otherwise the text is appended after a comma.
  std::string extra;  // members added to {"from":[{"collectionId":"msgs"}]}
  // Comma-joined last path segments of the results, in the order run returns them.
  std::string expected;
};

TEST(QueryMatcher, FiltersOrdersAndLimitsLikeFirestore) {
  // Worked traces. In "number range", n >= 2 keeps b (2.5) and c (3), drops a (1), and skips d
  // (null) and e (no n). In "orderBy", e lacks n and is dropped, and null sorts before numbers,
  // giving d,a,b,c. In the cursor case, startAt 1 with before:false starts after a, and endAt 3
  // with before:true stops before c, leaving b. In "offset", name order a..e minus the first three
  // leaves d,e.
  const QueryCase cases[] = {
      {"no filter: name order, own collection only", "", "a,b,c,d,e"},
      {"equality", R"("where":)" + filter("role", "EQUAL", R"({"stringValue":"user"})"), "a,c,d"},
      {"number range across int and double",
       R"("where":)" + filter("n", "GREATER_THAN_OR_EQUAL", R"({"integerValue":"2"})"), "b,c"},
      {"range skips other types (null)", R"("where":)" + filter("n", "LESS_THAN", R"({"integerValue":"100"})"),
       "a,b,c"},
      {"not equal drops missing and null", R"("where":)" + filter("n", "NOT_EQUAL", R"({"integerValue":"1"})"), "b,c"},
      {"array-contains", R"("where":)" + filter("tags", "ARRAY_CONTAINS", R"({"stringValue":"y"})"), "c"},
      {"in",
       R"("where":)" +
           filter("role", "IN", R"({"arrayValue":{"values":[{"stringValue":"system"},{"stringValue":"status"}]}})"),
       "b,e"},
      {"not-in", R"("where":)" + filter("role", "NOT_IN", R"({"arrayValue":{"values":[{"stringValue":"user"}]}})"),
       "b,e"},
      {"dotted path into a map", R"("where":)" + filter("meta.k", "EQUAL", R"({"stringValue":"v"})"), "e"},
      {"OR composite",
       R"("where":{"compositeFilter":{"op":"OR","filters":[)" + filter("role", "EQUAL", R"({"stringValue":"system"})") +
           "," + filter("n", "EQUAL", R"({"integerValue":"3"})") + "]}}",
       "c,e"},
      {"AND composite",
       R"("where":{"compositeFilter":{"op":"AND","filters":[)" + filter("role", "EQUAL", R"({"stringValue":"user"})") +
           "," + filter("n", "LESS_THAN", R"({"integerValue":"3"})") + "]}}",
       "a"},
      {"is null", R"("where":{"unaryFilter":{"op":"IS_NULL","field":{"fieldPath":"n"}}})", "d"},
      {"orderBy drops documents without the field, null sorts first",
       R"("orderBy":[{"field":{"fieldPath":"n"},"direction":"ASCENDING"}])", "d,a,b,c"},
      {"descending with limit",
       R"("orderBy":[{"field":{"fieldPath":"n"},"direction":"DESCENDING"},{"field":{"fieldPath":"__name__"},"direction":"DESCENDING"}],"limit":2)",
       "c,b"},
      {"limit as wrapped value", R"("limit":{"value":1})", "a"},
      {"startAt/endAt cursors",
       R"("orderBy":[{"field":{"fieldPath":"n"}}],"startAt":{"values":[{"integerValue":"1"}],"before":false},"endAt":{"values":[{"integerValue":"3"}],"before":true})",
       "b"},
      {"offset", R"("offset":3)", "d,e"},
  };
  // run takes pointers, so docs must outlive every query run below.
  auto docs = fixture();
  std::vector<const Document*> all;
  for (const auto& d : docs) all.push_back(&d);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = R"({"from":[{"collectionId":"msgs"}])" + (c.extra.empty() ? "" : "," + c.extra) + "}";
    // Parent "rooms/r1" limits results to direct children of rooms/r1/msgs.
    auto q = Query::parse(Json::parse(text), "rooms/r1", kDb);
    ASSERT_TRUE(q.ok()) << q.error();
    std::string got;
    // Everything after the last '/' is the document ID compared against expected.
    for (const Document* d : q->run(all)) got += (got.empty() ? "" : ",") + d->path.substr(d->path.rfind('/') + 1);
    EXPECT_EQ(got, c.expected);
  }
}

TEST(QueryMatcher, ScopeAndCollectionGroups) {
  auto q = Query::parse(Json::parse(R"({"from":[{"collectionId":"msgs"}]})"), "rooms/r1", kDb);
  ASSERT_TRUE(q.ok());
  // Only direct children of the parent's collection count. A document in a subcollection, or under
  // "rooms/r10", which shares the text prefix "rooms/r1", is out of scope.
  EXPECT_TRUE(q->inScope("rooms/r1/msgs/x"));
  EXPECT_FALSE(q->inScope("rooms/r1/msgs/x/deeper/y"));
  EXPECT_FALSE(q->inScope("rooms/r10/msgs/x"));
  // With allDescendants and an empty parent, any collection named msgs at any depth is in scope,
  // but other collection IDs are not.
  auto group = Query::parse(Json::parse(R"({"from":[{"collectionId":"msgs","allDescendants":true}]})"), "", kDb);
  ASSERT_TRUE(group.ok());
  EXPECT_TRUE(group->inScope("rooms/r2/msgs/z"));
  EXPECT_FALSE(group->inScope("rooms/r2/other/z"));
  // A from list with no collection, or a collectionId that holds a slash, must fail to parse.
  EXPECT_FALSE(Query::parse(Json::parse(R"({"from":[]})"), "", kDb).ok());
  EXPECT_FALSE(Query::parse(Json::parse(R"({"from":[{"collectionId":"a/b"}]})"), "", kDb).ok());
}

}  // namespace
}  // namespace vexlo::localcloud
