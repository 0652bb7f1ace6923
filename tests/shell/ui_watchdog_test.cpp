/*
 * Drives UiWatchdog with a scripted clock and scripted thread times through its three injected
 * functions, then checks the longest gap and wait it measured and the lines it logged. Before each
 * tick() call, play moves the clock to the tick's time and adds the tick's running and
 * waiting-for-CPU time to the running totals. The watchdog therefore sees readings shaped like
 * real cumulative thread counters.
 */
#include "shell/ui_watchdog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexlo::shell {
namespace {

using std::chrono::milliseconds;

// One tick: when (ms after an arbitrary start) and how much of the time
// since the previous tick the thread ran and waited for a CPU.
struct Tick {
  // The absolute time of the tick. The other two fields are increments since the previous tick,
  // not totals.
  int at;
  int running = 0;
  int waitingForCpu = 0;
};

struct TickRun {
  std::chrono::steady_clock::time_point now{};
  ThreadTimes times;
  std::vector<std::string> lines;
  // The watchdog reads `now` and `times` only through these lambdas, so play controls every value
  // it sees, and each logged line lands in `lines`.
  UiWatchdog watchdog{[this] { return now; }, [this] { return times; },
                      [this](const std::string& line) { lines.push_back(line); }};

  void play(const std::vector<Tick>& ticks) {
    for (const auto& t : ticks) {
      now = std::chrono::steady_clock::time_point{} + milliseconds(t.at);
      times.running += milliseconds(t.running);
      times.waitingForCpu += milliseconds(t.waitingForCpu);
      watchdog.tick();
    }
  }
};

std::string gapLine(int gap, int running) {
  return "[Watchdog] Longest UI-thread gap so far: " + std::to_string(gap) + " ms (ticks every 100 ms; running " +
         std::to_string(running) + " ms)";
}
std::string waitLine(int wait) {
  return "[Watchdog] Longest UI-thread wait so far: " + std::to_string(wait) + " ms asleep outside the event loop";
}

TEST(UiWatchdog, TellsWaitsFromWorkAndFromALoadedMachine) {
  struct Case {
    const char* name;
    std::vector<Tick> ticks;
    int longestGap;
    int longestWait;
    std::vector<std::string> lines;
  };
  // From the rows: gap equals elapsed time minus time spent waiting for a CPU, and wait equals gap
  // minus running time minus the 100 ms tick period. For example, 100 to 2000 with 5 running gives
  // gap 1900 and wait 1795. 600 ms with 500 waiting gives gap 100 and wait 0. Gaps of 105 ms and
  // waits of 2 ms print nothing, while 300 and 200 do, and only a new longest value prints.
  const std::vector<Case> cases = {
      {"steady ticks and jitter print nothing", {{0}, {100, 2}, {205, 3}, {305}}, 105, 2, {}},
      {"the start-up before the first tick is not a stall", {{5000, 4000}, {5100}, {5200}}, 100, 0, {}},
      {"a call that sleeps 1.8 s on the UI thread is a wait",
       {{0}, {100}, {2000, 5}, {2100}},
       1900,
       1795,
       {gapLine(1900, 5), waitLine(1795)}},
      {"work on the thread is a gap, not a wait", {{0}, {400, 300}}, 400, 0, {gapLine(400, 300)}},
      {"time ready but without a CPU is neither", {{0}, {600, 0, 500}}, 100, 0, {}},
      {"only new longest ones print",
       {{0}, {300}, {400}, {1000}, {1200}},
       600,
       500,
       {gapLine(300, 0), waitLine(200), gapLine(600, 0), waitLine(500)}},
      {"no second tick, no gap", {{42}}, 0, 0, {}},
  };
  for (const auto& c : cases) {
    TickRun run;
    run.play(c.ticks);
    EXPECT_EQ(run.watchdog.longestGap(), milliseconds(c.longestGap)) << c.name;
    EXPECT_EQ(run.watchdog.longestWait(), milliseconds(c.longestWait)) << c.name;
    EXPECT_EQ(run.lines, c.lines) << c.name;
  }
}

}  // namespace
}  // namespace vexlo::shell
