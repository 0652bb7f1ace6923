#include "core/task_pool.h"

#include <cstddef>
#include <thread>

namespace vexlo::core {

TaskPool::TaskPool(std::chrono::milliseconds idleRetire) : m_idleRetire(idleRetire) {}

TaskPool::~TaskPool() {
  std::unique_lock lock(m_mutex);
  m_stopping = true;
  m_wake.notify_all();
  m_idle.wait(lock, [this] { return m_threads == 0; });
}

void TaskPool::post(std::function<void()> task) {
  std::lock_guard lock(m_mutex);
  m_queue.push_back(std::move(task));
  // A waiting worker counts as waiting until it has woken and taken a task,
  // so two tasks posted back to back would both wake the same worker: every
  // queued task needs a waiting worker of its own, else a new one starts.
  if (m_queue.size() <= static_cast<std::size_t>(m_waiting)) {
    m_wake.notify_one();
    return;
  }
  ++m_threads;
  std::thread([this] { workerLoop(); }).detach();
}

void TaskPool::waitIdle() {
  std::unique_lock lock(m_mutex);
  m_idle.wait(lock, [this] { return m_queue.empty() && m_running == 0; });
}

void TaskPool::workerLoop() {
  std::unique_lock lock(m_mutex);
  for (;;) {
    if (m_queue.empty()) {
      if (m_stopping) break;
      ++m_waiting;
      const bool woke = m_wake.wait_for(lock, m_idleRetire, [this] { return !m_queue.empty() || m_stopping; });
      --m_waiting;
      if (!woke) break;
      continue;
    }
    auto task = std::move(m_queue.front());
    m_queue.pop_front();
    ++m_running;
    lock.unlock();
    task();
    task = nullptr;
    lock.lock();
    --m_running;
    if (m_queue.empty() && m_running == 0) m_idle.notify_all();
  }
  --m_threads;
  m_idle.notify_all();
}

}  // namespace vexlo::core
