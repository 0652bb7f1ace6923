/*
 * Checks that readStderr returns a process's error output as trimmed, non-blank lines, each ending
 * in a newline, and sends a warning event for the kept lines the expected events list, whatever
 * chunks the input comes in. Lines starting with "{" or "[" raise no warning there. Bad UTF-8 or a
 * read error ends reading quietly, keeping the lines read so far.
 */
#include "runner/stderr_reader.h"

#include <gtest/gtest.h>

#include "support/fake_process.h"
#include "test_support.h"

namespace vexlo::runner {
namespace {

TEST(StderrReader, CollectsTrimmedLinesAndWarnsForNonJson) {
  const std::string input = "  spaced out \t\r\n\n   \n[1,2] array-looking\n{\"debug\":true}\nplain\nno newline at end";
  // Every chunk plan must give the same text and events.
  for (const auto& plan : testing::chunkPlans(3)) {
    testing::RecordingSink sink;
    testing::ChunkedStream stream(input, plan);
    EXPECT_EQ(readStderr(stream, sink),
              "spaced out\n[1,2] array-looking\n{\"debug\":true}\nplain\nno newline at end\n");
    EXPECT_EQ(sink.events(), (std::vector<Json>{{{"type", "warning"}, {"message", "spaced out"}},
                                                {{"type", "warning"}, {"message", "plain"}},
                                                {{"type", "warning"}, {"message", "no newline at end"}}}));
  }
}

TEST(StderrReader, EndsQuietlyOnBadBytesOrReadErrorsKeepingWhatItHas) {
  struct Case {
    const char* name;
    base::FakeStreamScript script;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"invalid UTF-8 line", {true, {"kept\nbad \xff byte\nnever read\n"}, std::nullopt}, "kept\n"},
      {"read error", {true, {"kept\npart"}, std::string("Input/output error")}, "kept\n"},
  };
  for (const auto& c : cases) {
    testing::RecordingSink sink;
    base::FakeReadStream stream(c.script);
    // The partial "part" before the read error is not kept.
    EXPECT_EQ(readStderr(stream, sink), c.text) << c.name;
    EXPECT_EQ(sink.events().size(), 1u) << c.name;
  }
}

}  // namespace
}  // namespace vexlo::runner
