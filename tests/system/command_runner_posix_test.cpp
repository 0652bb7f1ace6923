#include "platform/posix/command_runner_posix.h"

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace vexlo::platform {
namespace {

using namespace std::chrono_literals;

TEST(PosixCommandRunner, RunsTheArgvAsGivenAndCollectsStdout) {
  PosixCommandRunner runner;
  // No shell in between: the metacharacters arrive as plain text.
  auto out = runner.run({"printf", "%s|", "a b", "$(id)", ";rm"}, 5s);
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->out, "a b|$(id)|;rm|");
  EXPECT_FALSE(out->timedOut);

  auto quiet = runner.run({"sh", "-c", "echo oops >&2; exit 3"}, 5s);
  ASSERT_TRUE(quiet) << quiet.error();
  EXPECT_EQ(quiet->out, "");  // stderr is not mixed in; the exit status is nobody's business here
}

TEST(PosixCommandRunner, KillsAProgramThatOutstaysItsTime) {
  PosixCommandRunner runner;
  const auto start = std::chrono::steady_clock::now();
  auto out = runner.run({"sh", "-c", "echo partial; exec sleep 30"}, 300ms);
  ASSERT_TRUE(out) << out.error();
  EXPECT_TRUE(out->timedOut);
  EXPECT_EQ(out->out, "partial\n");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);

  // Closing its output does not buy a program more time.
  auto closed = runner.run({"sh", "-c", "exec >&- ; sleep 30"}, 300ms);
  ASSERT_TRUE(closed) << closed.error();
  EXPECT_TRUE(closed->timedOut);
}

TEST(PosixCommandRunner, MissingProgramsFailToStart) {
  PosixCommandRunner runner;
  auto out = runner.run({"vexlo-no-such-program"}, 1s);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error(), "No such file or directory");
  auto launched = runner.launch({"vexlo-no-such-program"});
  ASSERT_FALSE(launched);
  EXPECT_EQ(launched.error(), "No such file or directory");
}

TEST(PosixCommandRunner, LaunchReturnsBeforeTheProgramEnds) {
  PosixCommandRunner runner;
  testing::TempDir dir;
  const auto marker = dir / "done";
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(runner.launch({"sh", "-c", "sleep 0.3; touch \"$0\"", marker.string()}));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 250ms);
  EXPECT_FALSE(std::filesystem::exists(marker));
  for (int i = 0; i < 200 && !std::filesystem::exists(marker); ++i) std::this_thread::sleep_for(25ms);
  EXPECT_TRUE(std::filesystem::exists(marker));
}

}  // namespace
}  // namespace vexlo::platform
