/*
 * Tests matchPattern on segments split by patternSegments, and tests the rules text that
 * writeRules produces. A pattern must match the whole path: {name} binds one segment, and
 * {rest=**} binds the remaining segments joined by '/', which may be none. The writer test gives
 * four MatchBlocks and compares the full output, which shows child blocks nested under the block
 * whose pattern they extend and allows with equal conditions merged.
 */
#include "rules_writer.h"

#include <gtest/gtest.h>

namespace vexlo::localcloud {
namespace {

TEST(RulePattern, MatchesWholePathsAndBindsWildcards) {
  // An expected value of nullopt means the pattern must not match the path.
  const struct {
    const char* pattern;
    const char* path;
    std::optional<PathBindings> expected;
  } cases[] = {
      {"projects/{p}", "projects/p1", PathBindings{{"p", "p1"}}},
      {"projects/{p}", "projects", std::nullopt},
      {"projects/{p}", "projects/p1/messages/m1", std::nullopt},
      {"projects/{p}", "teams/p1", std::nullopt},
      {"projects/{p}/messages/{m}", "projects/p1/messages/m1", PathBindings{{"p", "p1"}, {"m", "m1"}}},
      {"projects/{p}/messages/{m}", "projects/p1/pins/m1", std::nullopt},
      {"users/{u}/{rest=**}", "users/u1", PathBindings{{"u", "u1"}, {"rest", ""}}},
      {"users/{u}/{rest=**}", "users/u1/settings/desktop", PathBindings{{"u", "u1"}, {"rest", "settings/desktop"}}},
      {"users/{u}/{rest=**}", "users", std::nullopt},
      {"{top}/{u}/{rest=**}", "owner", std::nullopt},
      {"{top}/{u}/{rest=**}", "builds/u1/p/debug.apk",
       PathBindings{{"top", "builds"}, {"u", "u1"}, {"rest", "p/debug.apk"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.path);
    std::vector<std::string> segments;
    // The string views from patternSegments are copied into owned strings for matchPattern.
    for (std::string_view s : patternSegments(c.path)) segments.emplace_back(s);
    EXPECT_EQ(matchPattern(c.pattern, segments), c.expected);
  }
}

// Blocks nest under the block their pattern extends, allows with one condition
// share a line, continuation lines keep their place under the allow.
TEST(RulesWriter, NestsBlocksAndJoinsAllowsWithOneCondition) {
  // Empty {} means no allow for that method. In the expected text, get and list with the same
  // condition become "read", and create, update and remove with the same condition become "write";
  // otherwise equal conditions share one line ("get, delete"), and remove is printed as delete. A
  // child's pattern is printed relative to its parent (/notes/{n}), a note becomes a comment above
  // its match, and a condition's continuation line keeps its own two spaces past the allow's
  // indent.
  const MatchBlock blocks[] = {
      {.pattern = "teams/{t}",
       .note = "",
       .get = {"signedIn()", nullptr},
       .list = {"signedIn()", nullptr},
       .create = {"owner()", nullptr},
       .update = {"owner()", nullptr},
       .remove = {"owner()", nullptr}},
      {.pattern = "teams/{t}/notes/{n}",
       .note = "Notes of a team.",
       .get = {"member()", nullptr},
       .list = {"false", nullptr},
       .create = {"member() &&\n  fresh()", nullptr},
       .update = {"member() &&\n  fresh()", nullptr},
       .remove = {"member()", nullptr}},
      {.pattern = "teams/{t}/notes/{n}/{rest=**}",
       .note = "",
       .get = {"false", nullptr},
       .list = {},
       .create = {},
       .update = {},
       .remove = {}},
      {.pattern = "open/{doc=**}",
       .note = "",
       .get = {},
       .list = {"true", nullptr},
       .create = {},
       .update = {},
       .remove = {}},
  };
  // The head and tail texts wrap the blocks unchanged. The expected output places top-level
  // matches two spaces in.
  const RulesService service{"head\n", "tail\n", 2, blocks};
  EXPECT_EQ(writeRules(service),
            "head\n"
            "  match /teams/{t} {\n"
            "    allow read: if signedIn();\n"
            "    allow write: if owner();\n"
            "\n"
            "    // Notes of a team.\n"
            "    match /notes/{n} {\n"
            "      allow get, delete: if member();\n"
            "      allow list: if false;\n"
            "      allow create, update: if member() &&\n"
            "        fresh();\n"
            "\n"
            "      match /{rest=**} {\n"
            "        allow get: if false;\n"
            "      }\n"
            "    }\n"
            "  }\n"
            "\n"
            "  match /open/{doc=**} {\n"
            "    allow list: if true;\n"
            "  }\n"
            "tail\n");
}

}  // namespace
}  // namespace vexlo::localcloud
