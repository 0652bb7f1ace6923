#pragma once
// Runs callbacks once their delay has passed, on a thread of its own. The
// dispatcher uses it to answer a call that outlived its time limit while the
// command's worker is still stuck in another program; tests pass a scheduler
// they fire by hand instead.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace vexlo::core {

class Scheduler {
 public:
  virtual ~Scheduler() = default;
  // `fire` runs once, on a thread that is not the caller's, no sooner than
  // `delay` from now. There is no cancelling: callbacks check whether they
  // are still wanted.
  virtual void after(std::chrono::milliseconds delay, std::function<void()> fire) = 0;
};

class DeadlineTimer final : public Scheduler {
 public:
  DeadlineTimer() = default;
  ~DeadlineTimer() override;  // drops what has not fired yet
  DeadlineTimer(const DeadlineTimer&) = delete;
  DeadlineTimer& operator=(const DeadlineTimer&) = delete;

  void after(std::chrono::milliseconds delay, std::function<void()> fire) override;

 private:
  void loop();

  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> m_due;
  std::thread m_thread;  // started with the first deadline
  bool m_stopping = false;
};

}  // namespace vexlo::core
