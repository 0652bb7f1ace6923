/*
 * Checks the command-line paths over a Dispatcher. invokeOne runs one command, prints each channel
 * event as a JSON line followed by {"ok":value} or {"error":text}, and returns 0 or 1.
 * invokeStream reads one JSON request per line and tags each output line with that request's id;
 * lines it cannot read get a null id.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "invoke/invoke_cli.h"

namespace vexlo::invoke {
namespace {

// count sends n events numbered 0 to n-1 and returns n; sync_fail fails at once.
core::CommandTable streamingTable() {
  using core::ArgType;
  core::CommandTable t;
  t.add({"count",
         {{"onEvent", ArgType::Channel, true}, {"n", ArgType::UInt32, true}},
         core::CommandKind::Async,
         [](const core::CallArgs& a) -> Result<Json> {
           // Validation has already rejected calls without n (see the missing-n case below), so
           // the optional holds a value here.
           const auto n = *a.optUInt32("n");
           for (std::uint32_t i = 0; i < n; ++i) a.channel("onEvent")->send(Json{{"i", i}});
           return Json(n);
         }});
  t.add({"sync_fail", {}, core::CommandKind::Sync, [](const core::CallArgs&) -> Result<Json> {
           return makeError("nope");
         }});
  return t;
}

std::vector<Json> lines(const std::string& text) {
  std::vector<Json> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) out.push_back(Json::parse(line));
  return out;
}

TEST(InvokeOne, PrintsEventsThenResult) {
  auto table = streamingTable();
  core::Dispatcher d(table);
  std::ostringstream out;
  // With n=3 the output is three events, i=0 to 2, then {"ok":3}: four lines in all.
  EXPECT_EQ(invokeOne(d, "count", R"({"n":3})", out), 0);
  auto got = lines(out.str());
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0], Json({{"i", 0}}));
  EXPECT_EQ(got[2], Json({{"i", 2}}));
  EXPECT_EQ(got[3], Json({{"ok", 3}}));
}

TEST(InvokeOne, ErrorsExitWithOne) {
  auto table = streamingTable();
  core::Dispatcher d(table);
  struct Case {
    const char* name;
    const char* args;
    const char* error;
  };
  // An empty argument string is accepted for sync_fail. "{bad" fails while being parsed, before
  // any command runs. The error is always the last line.
  for (const Case& c : {Case{"sync_fail", "", "nope"}, Case{"count", "{bad", "Invalid JSON arguments"},
                        Case{"count", "{}", "Missing required argument 'n' for command 'count'"},
                        Case{"find_claude_path", "{}", "Unknown command: find_claude_path"}}) {
    std::ostringstream out;
    EXPECT_EQ(invokeOne(d, c.name, c.args, out), 1) << c.name;
    EXPECT_EQ(lines(out.str()).back(), Json({{"error", c.error}})) << c.name;
  }
}

// Two counts of 50 run at once, so their lines may interleave. The check is per id: events stay in
// order and none follows that id's result.
TEST(InvokeStream, TagsEveryLineWithItsRequestAndKeepsPerCallOrder) {
  auto table = streamingTable();
  core::Dispatcher d(table);
  std::istringstream in(R"({"id":"a","command":"count","args":{"n":50}})"
                        "\n"
                        "not json\n"
                        R"({"id":2,"command":"sync_fail"})"
                        "\n"
                        R"({"id":"b","command":"count","args":{"n":50}})"
                        "\n");
  std::ostringstream out;
  // Returns 0 even though one line was invalid and one command failed.
  EXPECT_EQ(invokeStream(d, in, out), 0);
  std::map<std::string, int> nextIndex;
  std::map<std::string, Json> results;
  int invalid = 0;
  for (const auto& line : lines(out.str())) {
    // The "not json" line is answered with a null id.
    if (line["id"].is_null()) {
      ++invalid;
      continue;
    }
    // dump keeps the string "a" apart from the number 2, giving keys "\"a\"" and "2".
    const std::string id = line["id"].dump();
    if (line.contains("event")) {
      EXPECT_FALSE(results.count(id)) << "event after result for " << id;
      EXPECT_EQ(line["event"]["i"], nextIndex[id]++);
    } else {
      results[id] = line;
    }
  }
  EXPECT_EQ(invalid, 1);
  EXPECT_EQ(results[R"("a")"]["ok"], 50);
  EXPECT_EQ(results[R"("b")"]["ok"], 50);
  EXPECT_EQ(results["2"]["error"], "nope");
}

}  // namespace
}  // namespace vexlo::invoke
