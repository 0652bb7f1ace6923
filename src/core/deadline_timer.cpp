/*
 * Keeps deadlines in a time-ordered multimap served by one thread started with the first entry; it
 * sleeps until the earliest entry is due or the map changes, then runs it with the lock released
 * so a callback can schedule another.
 */
#include "core/deadline_timer.h"

namespace vexlo::core {

DeadlineTimer::~DeadlineTimer() {
  {
    std::lock_guard lock(m_mutex);
    // The loop sees the flag at its next check and exits; entries still queued are destroyed
    // without firing.
    m_stopping = true;
    m_changed.notify_all();
  }
  if (m_thread.joinable()) m_thread.join();
}

void DeadlineTimer::after(std::chrono::milliseconds delay, std::function<void()> fire) {
  std::lock_guard lock(m_mutex);
  m_due.emplace(std::chrono::steady_clock::now() + delay, std::move(fire));
  if (!m_thread.joinable()) m_thread = std::thread([this] { loop(); });
  m_changed.notify_all();
}

void DeadlineTimer::loop() {
  std::unique_lock lock(m_mutex);
  while (!m_stopping) {
    if (m_due.empty()) {
      m_changed.wait(lock);
      continue;
    }
    const auto next = m_due.begin()->first;
    if (std::chrono::steady_clock::now() < next) {
      m_changed.wait_until(lock, next);
      continue;
    }
    auto fire = std::move(m_due.begin()->second);
    m_due.erase(m_due.begin());
    lock.unlock();
    fire();
    lock.lock();
  }
}

}  // namespace vexlo::core
