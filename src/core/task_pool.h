#pragma once
// Worker threads for async commands. Runs can last for hours, so a fixed-size
// pool would let a few long runs starve every other command: the pool grows
// whenever queued tasks outnumber the waiting workers, and idle workers retire
// after a while.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace vexlo::core {

class TaskPool {
 public:
  explicit TaskPool(std::chrono::milliseconds idleRetire = std::chrono::seconds(60));
  ~TaskPool();  // waits for every queued and running task
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  void post(std::function<void()> task);
  // Blocks until no task is queued or running.
  void waitIdle();

 private:
  void workerLoop();

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::condition_variable m_idle;
  std::deque<std::function<void()>> m_queue;
  std::chrono::milliseconds m_idleRetire;
  int m_threads = 0;
  int m_waiting = 0;
  int m_running = 0;
  bool m_stopping = false;
};

}  // namespace vexlo::core
