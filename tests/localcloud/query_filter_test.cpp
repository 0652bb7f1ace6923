/*
 * Checks that Query::parse refuses every malformed "where" filter tree and that constraintsOf, run
 * on a tree from parseFilter, keeps only the field filters that every result must satisfy. Each
 * malformed case is wrapped by queryWith into a query over "projects", so the filter alone decides
 * whether parsing fails. A chain of 100 nested ANDs checks that nesting depth is bounded. The
 * second test builds AND and OR trees and counts the constraints drawn from them.
 */
#include "query_filter.h"

#include <gtest/gtest.h>

#include "query_matcher.h"

namespace vexlo::localcloud {
namespace {

// Database name handed to every Query::parse call. The parent path passed beside it is empty.
const std::string kDb = "projects/p/databases/(default)";

// Wraps a where clause in the smallest query that parses otherwise: one collection, "projects",
// and nothing else.
Json queryWith(const Json& where) {
  return Json{{"from", Json::array({{{"collectionId", "projects"}}})}, {"where", where}};
}

// A well-formed EQUAL leaf on userId, reused as a valid child wherever a case needs one.
const Json kField = Json::parse(R"({"fieldFilter":{"field":{"fieldPath":"userId"},"op":"EQUAL",
                                   "value":{"stringValue":"B"}}})");
// A well-formed unary leaf. It has no "value" member, unlike a field filter.
const Json kUnary = Json::parse(R"({"unaryFilter":{"field":{"fieldPath":"userId"},"op":"IS_NOT_NULL"}})");

TEST(QueryFilter, RefusesEveryMalformedShape) {
  // Each pair is a trace label and a where value, and every case must fail. The cases cover two
  // filter kinds in one object, stray members, a bare list, unknown operators, an empty or
  // object-shaped filters list, a missing or non-value "value", IN with a non-array value, a
  // non-string or empty field path, and a bad leaf (the number 5) two composites down.
  const std::vector<std::pair<const char*, Json>> cases{
      {"unary and field filter in one object",
       {{"unaryFilter", kUnary["unaryFilter"]}, {"fieldFilter", kField["fieldFilter"]}}},
      {"composite and field filter in one object",
       {{"compositeFilter", {{"op", "AND"}, {"filters", Json::array({kField})}}},
        {"fieldFilter", kField["fieldFilter"]}}},
      {"an unknown member beside a filter", {{"fieldFilter", kField["fieldFilter"]}, {"extra", 1}}},
      {"no filter kind", Json::object()},
      {"a filter that is a list", Json::array({kField})},
      {"an unknown field operator",
       {{"fieldFilter", {{"field", {{"fieldPath", "a"}}}, {"op", "LIKE"}, {"value", {{"stringValue", "x"}}}}}}},
      {"an unknown unary operator", {{"unaryFilter", {{"field", {{"fieldPath", "a"}}}, {"op", "IS_EMPTY"}}}}},
      {"an unknown composite operator", {{"compositeFilter", {{"op", "XOR"}, {"filters", Json::array({kField})}}}}},
      {"a composite without filters", {{"compositeFilter", {{"op", "AND"}, {"filters", Json::array()}}}}},
      {"filters as an object", {{"compositeFilter", {{"op", "AND"}, {"filters", kField}}}}},
      {"a field filter without a value", {{"fieldFilter", {{"field", {{"fieldPath", "a"}}}, {"op", "EQUAL"}}}}},
      {"a value that is no value", {{"fieldFilter", {{"field", {{"fieldPath", "a"}}}, {"op", "EQUAL"}, {"value", 5}}}}},
      {"IN with a single value",
       {{"fieldFilter", {{"field", {{"fieldPath", "a"}}}, {"op", "IN"}, {"value", {{"stringValue", "x"}}}}}}},
      {"a field path as a number",
       {{"fieldFilter", {{"field", {{"fieldPath", 5}}}, {"op", "EQUAL"}, {"value", {{"nullValue", nullptr}}}}}}},
      {"an empty field path", {{"unaryFilter", {{"field", {{"fieldPath", ""}}}, {"op", "IS_NULL"}}}}},
      {"a bad filter deep in a tree",
       {{"compositeFilter",
         {{"op", "OR"},
          {"filters",
           Json::array({kField, {{"compositeFilter", {{"op", "AND"}, {"filters", Json::array({kField, 5})}}}}})}}}}},
  };
  for (const auto& [name, where] : cases) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(Query::parse(queryWith(where), "", kDb).ok());
  }
  Json deep = kField;
  // Each pass wraps the previous tree in one more single-child AND, ending with 100 composites
  // above kField. Every level is well formed on its own, so a refusal can only come from a limit
  // on depth.
  for (int i = 0; i < 100; ++i) deep = Json{{"compositeFilter", {{"op", "AND"}, {"filters", Json::array({deep})}}}};
  EXPECT_FALSE(Query::parse(queryWith(deep), "", kDb).ok()) << "nesting without end";
}

TEST(QueryFilter, ConstraintsComeFromTheTreeTheMatcherEvaluates) {
  // Tree: AND(kField, kUnary, OR(kField, kUnary)).
  auto parsed = parseFilter(Json{
      {"compositeFilter",
       {{"op", "AND"},
        {"filters",
         Json::array(
             {kField, kUnary, {{"compositeFilter", {{"op", "OR"}, {"filters", Json::array({kField, kUnary})}}}}})}}}});
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  const auto constraints = constraintsOf(*parsed);
  // The unary leaf yields no constraint, and the OR branch binds no result on its own, so only the
  // direct kField child remains.
  ASSERT_EQ(constraints.size(), 1u) << "only the AND-reachable field filter binds every result";
  EXPECT_EQ(constraints[0].field, "userId");
  EXPECT_EQ(constraints[0].op, FilterOp::Equal);
  // An OR of one is that one filter.
  auto single = parseFilter(Json{{"compositeFilter", {{"op", "OR"}, {"filters", Json::array({kField})}}}});
  ASSERT_TRUE(single.ok());
  EXPECT_EQ(constraintsOf(*single).size(), 1u);
  // With two different children, neither side of the OR holds for every result, so no constraint
  // is drawn.
  auto either = parseFilter(Json{{"compositeFilter", {{"op", "OR"}, {"filters", Json::array({kField, kUnary})}}}});
  ASSERT_TRUE(either.ok());
  EXPECT_TRUE(constraintsOf(*either).empty());
}

}  // namespace
}  // namespace vexlo::localcloud
