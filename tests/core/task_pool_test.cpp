#include "core/task_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

#include "core/dispatcher.h"

namespace vexlo::core {
namespace {

// Two parties meet here: each waits until the other has arrived too. The
// deadline only turns a hang into a failure; no test outcome depends on it.
class Rendezvous {
 public:
  bool arriveAndWait() {
    std::unique_lock lock(m_mutex);
    ++m_arrived;
    m_met.notify_all();
    return m_met.wait_for(lock, std::chrono::seconds(30), [this] { return m_arrived >= 2; });
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_met;
  int m_arrived = 0;
};

TEST(TaskPool, GrowsForLongTasksSoShortOnesStillRun) {
  TaskPool pool(std::chrono::milliseconds(50));
  std::promise<void> gate;
  auto gateFuture = gate.get_future().share();
  std::atomic<int> done{0};
  for (int i = 0; i < 8; ++i) pool.post([gateFuture] { gateFuture.wait(); });
  std::promise<void> quick;
  pool.post([&] {
    ++done;
    quick.set_value();
  });
  quick.get_future().wait();  // would hang with a fixed pool of fewer than 9 workers
  gate.set_value();
  pool.waitIdle();
  EXPECT_EQ(done.load(), 1);
}

// Two runs of different projects arriving together while one worker idles:
// both must wake a worker of their own, or the second waits for the first.
TEST(TaskPool, TwoAsyncCommandsPostedToOneIdleWorkerRunSideBySide) {
  Rendezvous meet;
  CommandTable table;
  table.add({"warm_up", {}, CommandKind::Async, [](const CallArgs&) -> Result<Json> { return Json(true); }});
  table.add({"meet", {}, CommandKind::Async, [&meet](const CallArgs&) -> Result<Json> {
               return Json(meet.arriveAndWait());
             }});
  Dispatcher dispatcher(table);

  // After this the pool has exactly one worker, and it is waiting for work.
  dispatcher.call("warm_up", Json::object(), nullptr, [](const CallOutcome&) {});
  dispatcher.waitIdle();

  std::promise<CallOutcome> first;
  std::promise<CallOutcome> second;
  dispatcher.call("meet", Json::object(), nullptr, [&](CallOutcome o) { first.set_value(std::move(o)); });
  dispatcher.call("meet", Json::object(), nullptr, [&](CallOutcome o) { second.set_value(std::move(o)); });
  EXPECT_EQ(first.get_future().get().value(), true);
  EXPECT_EQ(second.get_future().get().value(), true);
}

}  // namespace
}  // namespace vexlo::core
