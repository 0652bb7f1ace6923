#include "shell/ui_watchdog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexlo::shell {
namespace {

using std::chrono::milliseconds;

// Ticks at the given times (ms after an arbitrary start) on a clock the test
// moves; returns the watchdog's lines.
struct TickRun {
  std::chrono::steady_clock::time_point now{};
  std::chrono::nanoseconds cpuWait{0};
  std::vector<std::string> lines;
  UiWatchdog watchdog{[this] { return now; }, [this] { return cpuWait; },
                      [this](const std::string& line) { lines.push_back(line); }};

  void tickAt(const std::vector<int>& times) {
    for (int ms : times) {
      now = std::chrono::steady_clock::time_point{} + milliseconds(ms);
      watchdog.tick();
    }
  }
};

TEST(UiWatchdog, RecordsTheLongestGapAndPrintsOnlyNewLongOnes) {
  struct Case {
    const char* name;
    std::vector<int> ticks;
    int longest;
    std::vector<std::string> lines;
  };
  const std::string every = " ms (ticks every 100 ms, not counting 0 ms spent waiting for a CPU)";
  const std::vector<Case> cases = {
      {"steady ticks and jitter print nothing", {0, 100, 205, 305}, 105, {}},
      {"the start-up before the first tick is not a stall", {5000, 5100, 5200}, 100, {}},
      {"a stall prints once, a shorter one after it not at all",
       {0, 100, 512, 612, 812},
       412,
       {"[Watchdog] Longest UI-thread gap so far: 412" + every}},
      {"a longer stall later prints again",
       {0, 300, 400, 1000},
       600,
       {"[Watchdog] Longest UI-thread gap so far: 300" + every, "[Watchdog] Longest UI-thread gap so far: 600" + every}},
      {"no second tick, no gap", {42}, 0, {}},
  };
  for (const auto& c : cases) {
    TickRun run;
    run.tickAt(c.ticks);
    EXPECT_EQ(run.watchdog.longestGap(), milliseconds(c.longest)) << c.name;
    EXPECT_EQ(run.lines, c.lines) << c.name;
  }
}

TEST(UiWatchdog, TimeSpentWaitingForACpuIsNotTheProgramsStall) {
  TickRun run;
  run.tickAt({0});
  run.cpuWait = milliseconds(350);  // a loaded machine kept the ready thread off the CPU
  run.tickAt({450});
  EXPECT_EQ(run.watchdog.longestGap(), milliseconds(100));
  EXPECT_TRUE(run.lines.empty());

  run.cpuWait += milliseconds(50);
  run.tickAt({950});
  EXPECT_EQ(run.watchdog.longestGap(), milliseconds(450));
  EXPECT_EQ(run.lines, std::vector<std::string>{"[Watchdog] Longest UI-thread gap so far: 450 ms (ticks every 100 ms, "
                                                "not counting 50 ms spent waiting for a CPU)"});
}

}  // namespace
}  // namespace vexlo::shell
