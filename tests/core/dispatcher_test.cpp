/*
 * Checks the Dispatcher. Sync commands run on the calling thread and answer before call returns.
 * Async commands run elsewhere without holding up sync ones. Every failure arrives as error text,
 * and a command with a time limit is answered exactly once. ManualScheduler lets a test fire
 * deadlines by hand, and Answers records every completion so a second answer would be counted.
 * Tests that leave async work behind call waitIdle before checking the counts.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "core/dispatcher.h"

namespace vexlo::core {
namespace {

// The out-pointers let the commands report back: echo_sync records the thread it ran on, and
// blocking_async stays blocked until the test calls release->set_value(). Both pointees must
// outlive the calls.
CommandTable sampleTable(std::thread::id* syncThread, std::promise<void>* release) {
  CommandTable t;
  t.add({"echo_sync",
         {{"text", ArgType::String, true}},
         CommandKind::Sync,
         [syncThread](const CallArgs& a) -> Result<Json> {
           *syncThread = std::this_thread::get_id();
           return Json(a.string("text"));
         }});
  t.add({"blocking_async", {}, CommandKind::Async, [release](const CallArgs&) -> Result<Json> {
           release->get_future().wait();
           return Json(true);
         }});
  t.add({"fails", {}, CommandKind::Async, [](const CallArgs&) -> Result<Json> { return makeError("boom: cause"); }});
  // A thrown exception becomes the outcome text "Internal error: bad" rather than escaping call.
  t.add({"throws", {}, CommandKind::Sync, [](const CallArgs&) -> Result<Json> { throw std::runtime_error("bad"); }});
  return t;
}

TEST(Dispatcher, RunsSyncCommandsOnTheCallingThread) {
  std::thread::id seen;
  std::promise<void> release;
  auto table = sampleTable(&seen, &release);
  Dispatcher d(table);
  std::optional<CallOutcome> got;
  d.call("echo_sync", Json{{"text", "hi"}}, nullptr, [&](CallOutcome o) { got = std::move(o); });
  ASSERT_TRUE(got.has_value());  // answered before call() returned
  EXPECT_EQ(got->value(), "hi");
  // A sync command runs on the thread that called call, not on a worker.
  EXPECT_EQ(seen, std::this_thread::get_id());
}

TEST(Dispatcher, AsyncCommandsOverlapAndDoNotBlockSyncOnes) {
  std::thread::id seen;
  std::promise<void> release;
  auto table = sampleTable(&seen, &release);
  Dispatcher d(table);
  std::promise<CallOutcome> asyncDone;
  d.call("blocking_async", Json::object(), nullptr, [&](CallOutcome o) { asyncDone.set_value(std::move(o)); });
  std::optional<CallOutcome> syncDone;
  // blocking_async is still stuck at this point, yet echo_sync answers at once.
  d.call("echo_sync", Json{{"text", "x"}}, nullptr, [&](CallOutcome o) { syncDone = std::move(o); });
  EXPECT_TRUE(syncDone.has_value());
  // Releasing only after the sync check proves the overlap. Without this step, the worker, and so
  // fut.get(), would wait forever.
  release.set_value();
  auto fut = asyncDone.get_future();
  EXPECT_EQ(fut.get().value(), true);
}

TEST(Dispatcher, ErrorsAreTextsAndNothingThrows) {
  std::thread::id seen;
  std::promise<void> release;
  auto table = sampleTable(&seen, &release);
  Dispatcher d(table);
  auto callSync = [&](const std::string& name, const Json& args) {
    std::promise<CallOutcome> p;
    d.call(name, args, nullptr, [&](CallOutcome o) { p.set_value(std::move(o)); });
    return p.get_future().get();
  };
  // The unknown name and the validation failure are reported by the dispatcher itself. A command's
  // own error passes through unchanged, and an exception gets the "Internal error: " prefix.
  EXPECT_EQ(callSync("nope", Json::object()).error(), "Unknown command: nope");
  EXPECT_EQ(callSync("echo_sync", Json::object()).error(), "Missing required argument 'text' for command 'echo_sync'");
  EXPECT_EQ(callSync("fails", Json::object()).error(), "boom: cause");
  EXPECT_EQ(callSync("throws", Json::object()).error(), "Internal error: bad");
}

}  // namespace
}  // namespace vexlo::core

namespace vexlo::core {
namespace {

// Deadlines fired by the test, so a time limit is tested without waiting.
class ManualScheduler final : public Scheduler {
 public:
  // Only records the delay and the callback; nothing runs until fireAll.
  void after(std::chrono::milliseconds delay, std::function<void()> fire) override {
    std::lock_guard lock(m_mutex);
    m_delays.push_back(delay);
    m_pending.push_back(std::move(fire));
  }
  // Takes the pending list under the lock and fires outside it. A callback that schedules again
  // therefore doesn't block on m_mutex, and its new entry waits for the next fireAll.
  void fireAll() {
    std::vector<std::function<void()>> due;
    {
      std::lock_guard lock(m_mutex);
      due.swap(m_pending);
    }
    for (auto& fire : due) fire();
  }
  std::vector<std::chrono::milliseconds> delays() {
    std::lock_guard lock(m_mutex);
    return m_delays;
  }

 private:
  std::mutex m_mutex;
  std::vector<std::function<void()>> m_pending;
  std::vector<std::chrono::milliseconds> m_delays;
};

// Collects every completion of one call, so a second answer would show.
struct Answers {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<CallOutcome> got;

  Completion completion() {
    return [this](CallOutcome outcome) {
      std::lock_guard lock(mutex);
      got.push_back(std::move(outcome));
      changed.notify_all();
    };
  }
  void waitFor(std::size_t count) {
    std::unique_lock lock(mutex);
    // The 30-second limit only turns a hang into a failure.
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return got.size() >= count; }));
  }
};

// The deadline fires while the worker is still blocked. The caller gets one error, with 20'500 ms
// shown as "20.5 seconds", and the result that arrives after release is dropped.
TEST(DispatcherTimeLimit, AnswersOnceWhenTheLimitRunsOutWhileTheWorkerIsStillStuck) {
  std::promise<void> release;
  auto released = release.get_future().share();
  CommandTable table;
  table.add({"keyring_write",
             {},
             CommandKind::Async,
             [released](const CallArgs&) -> Result<Json> {
               released.wait();
               return Json("stored late");
             },
             std::chrono::milliseconds(20'500)});
  ManualScheduler deadlines;
  Answers answers;
  {
    // The dispatcher is scoped so it is destroyed before the final count is taken.
    Dispatcher d(table, deadlines);
    d.call("keyring_write", Json::object(), nullptr, answers.completion());
    // Exactly one deadline is scheduled, with the command's own limit.
    EXPECT_EQ(deadlines.delays(), std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(20'500)});
    deadlines.fireAll();
    answers.waitFor(1);
    ASSERT_FALSE(answers.got[0].ok());
    EXPECT_EQ(answers.got[0].error(), "'keyring_write' did not finish within 20.5 seconds");
    release.set_value();
    // Lets the stuck worker finish, so its late result has had its chance to appear before the
    // count.
    d.waitIdle();
  }
  EXPECT_EQ(answers.got.size(), 1u) << "the late result is dropped";
}

// quick answers before its deadline is fired, so firing it later adds nothing. unlimited has no
// limit, so it never schedules a deadline.
TEST(DispatcherTimeLimit, AResultInTimeWinsAndTheLaterDeadlineSaysNothing) {
  CommandTable table;
  table.add({"quick",
             {},
             CommandKind::Async,
             [](const CallArgs&) -> Result<Json> { return Json(1); },
             std::chrono::seconds(5)});
  table.add({"unlimited", {}, CommandKind::Async, [](const CallArgs&) -> Result<Json> { return Json(2); }});
  ManualScheduler deadlines;
  Answers answers;
  Dispatcher d(table, deadlines);
  d.call("quick", Json::object(), nullptr, answers.completion());
  answers.waitFor(1);
  d.call("unlimited", Json::object(), nullptr, answers.completion());
  answers.waitFor(2);
  deadlines.fireAll();
  d.waitIdle();
  ASSERT_EQ(answers.got.size(), 2u);
  EXPECT_EQ(answers.got[0].value(), 1);
  EXPECT_EQ(answers.got[1].value(), 2);
  EXPECT_EQ(deadlines.delays().size(), 1u) << "only the command with a limit has a deadline";
}

// DeadlineTimer is the real clock. A zero delay fires promptly, while destroying the timer drops
// the hour-long callback instead of waiting for it.
TEST(DeadlineTimer, FiresDueCallbacksAndDropsTheRestWhenDestroyed) {
  std::promise<void> firstFired;
  std::atomic<bool> farFired{false};
  {
    DeadlineTimer timer;
    timer.after(std::chrono::hours(1), [&farFired] { farFired = true; });
    timer.after(std::chrono::milliseconds(0), [&firstFired] { firstFired.set_value(); });
    ASSERT_EQ(firstFired.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
  }
  EXPECT_FALSE(farFired.load());
}

}  // namespace
}  // namespace vexlo::core
