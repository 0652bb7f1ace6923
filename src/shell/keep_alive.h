#pragma once
// While the window is hidden, the engine throttles the page's timers and may
// freeze it; evaluating an empty script every 30 seconds keeps the page's
// listeners and heartbeat alive. The thread only decides when to ping; the
// ping itself is posted to the main thread by the caller's callback.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace vexlo::shell {

// The keep-alive thread's clock: waits, or returns false once stopped.
class Sleeper {
 public:
  virtual ~Sleeper() = default;
  virtual bool sleepFor(std::chrono::milliseconds duration) = 0;
  virtual void stop() = 0;
};

// Real waiting, interruptible by stop().
class SteadySleeper final : public Sleeper {
 public:
  bool sleepFor(std::chrono::milliseconds duration) override;
  void stop() override;

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_stopped = false;
};

class KeepAlive {
 public:
  static constexpr std::chrono::milliseconds kInterval{30000};

  KeepAlive(const std::atomic<bool>& hidden, std::unique_ptr<Sleeper> sleeper, std::function<void()> ping);
  ~KeepAlive();  // stops and joins the thread
  KeepAlive(const KeepAlive&) = delete;
  KeepAlive& operator=(const KeepAlive&) = delete;

  // Returns false when the thread cannot be created.
  bool start();
  void stop();

 private:
  void loop();

  const std::atomic<bool>& m_hidden;
  std::unique_ptr<Sleeper> m_sleeper;
  std::function<void()> m_ping;
  std::thread m_thread;
};

}  // namespace vexlo::shell
