/*
 * Tests KeepAlive's loop, which waits 30 seconds at a time through a Sleeper, pings only when the
 * shared hidden flag is set at wake-up, and ends once sleepFor returns false. ScriptedSleeper sets
 * the flag from a script at each wake and ends the loop when the script runs out, so the counts of
 * waits and pings are exact.
 */
#include "shell/keep_alive.h"

#include <gtest/gtest.h>

#include <vector>

namespace vexlo::shell {
namespace {

// Each "sleep" advances through a script of window states; the test knows
// exactly which wake-ups saw a hidden window.
class ScriptedSleeper final : public Sleeper {
 public:
  ScriptedSleeper(std::atomic<bool>& hidden, std::vector<bool> hiddenAtWake, std::vector<long>& waits)
      : m_hidden(hidden), m_script(std::move(hiddenAtWake)), m_waits(waits) {}

  // Every call is recorded, including the last one that returns false, which is why waits ends up
  // one longer than the script.
  bool sleepFor(std::chrono::milliseconds duration) override {
    m_waits.push_back(static_cast<long>(duration.count()));
    if (m_next >= m_script.size()) return false;
    m_hidden.store(m_script[m_next++]);
    return true;
  }
  void stop() override {}

 private:
  std::atomic<bool>& m_hidden;
  std::vector<bool> m_script;
  std::size_t m_next = 0;
  std::vector<long>& m_waits;
};

TEST(KeepAlive, PingsOnlyOnWakeUpsWhileHiddenEveryThirtySeconds) {
  std::atomic<bool> hidden{false};
  std::vector<long> waits;
  std::vector<bool> pingedWhileHidden;
  // Three wake-ups are hidden, so three pings, each seeing hidden true as it runs.
  const std::vector<bool> script = {false, true, true, false, true, false};
  {
    KeepAlive keepAlive(hidden, std::make_unique<ScriptedSleeper>(hidden, script, waits),
                        [&] { pingedWhileHidden.push_back(hidden.load()); });
    ASSERT_TRUE(keepAlive.start());
  }  // joins once the script runs out
  EXPECT_EQ(pingedWhileHidden, (std::vector<bool>{true, true, true}));
  ASSERT_EQ(waits.size(), script.size() + 1);
  for (long w : waits) EXPECT_EQ(w, 30000);
}

TEST(KeepAlive, NeverPingsWhileVisible) {
  std::atomic<bool> hidden{false};
  std::vector<long> waits;
  int pings = 0;
  {
    KeepAlive keepAlive(hidden, std::make_unique<ScriptedSleeper>(hidden, std::vector<bool>(20, false), waits),
                        [&] { ++pings; });
    ASSERT_TRUE(keepAlive.start());
  }
  EXPECT_EQ(pings, 0);
  EXPECT_EQ(waits.size(), 21U);
}

TEST(KeepAlive, StopInterruptsARealWaitPromptly) {
  std::atomic<bool> hidden{true};
  int pings = 0;
  // SteadySleeper really waits, so only stop can end the first 30-second wait; the window starts
  // hidden, yet no wait completes, so no ping is sent.
  KeepAlive keepAlive(hidden, std::make_unique<SteadySleeper>(), [&] { ++pings; });
  ASSERT_TRUE(keepAlive.start());
  keepAlive.stop();  // would hang for 30 s if the wait ignored it
  EXPECT_EQ(pings, 0);
}

}  // namespace
}  // namespace vexlo::shell
