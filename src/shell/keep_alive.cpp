/*
 * Runs a background thread that wakes every kInterval and calls the ping callback only while the
 * shared hidden flag is set; stop() cuts the wait short and joins, and the destructor calls it
 * before the members the thread reads are destroyed.
 */
#include "shell/keep_alive.h"

#include <system_error>

namespace vexlo::shell {

bool SteadySleeper::sleepFor(std::chrono::milliseconds duration) {
  std::unique_lock lock(m_mutex);
  // The predicate is true once stopped, so this returns false on stop and true on a plain timeout.
  return !m_cv.wait_for(lock, duration, [this] { return m_stopped; });
}

void SteadySleeper::stop() {
  {
    std::lock_guard lock(m_mutex);
    m_stopped = true;
  }
  m_cv.notify_all();
}

KeepAlive::KeepAlive(const std::atomic<bool>& hidden, std::unique_ptr<Sleeper> sleeper, std::function<void()> ping)
    : m_hidden(hidden), m_sleeper(std::move(sleeper)), m_ping(std::move(ping)) {}

KeepAlive::~KeepAlive() { stop(); }

bool KeepAlive::start() {
  try {
    m_thread = std::thread([this] { loop(); });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void KeepAlive::stop() {
  m_sleeper->stop();
  if (m_thread.joinable()) m_thread.join();
}

void KeepAlive::loop() {
  while (m_sleeper->sleepFor(kInterval)) {
    if (m_hidden.load(std::memory_order_relaxed)) m_ping();
  }
}

}  // namespace vexlo::shell
