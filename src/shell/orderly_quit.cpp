#include "shell/orderly_quit.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <thread>

namespace vexlo::shell {

namespace {

constexpr std::chrono::milliseconds kPollInterval{50};

// The last word on a quit that hangs (a web engine that does not shut down,
// a page that never lets go): no Claude Code outlives the program.
void startWatchdog(std::shared_ptr<runner::RunRegistry> runs, std::chrono::milliseconds limit) {
  std::thread([runs = std::move(runs), limit] {
    std::this_thread::sleep_for(limit);
    std::cerr << "[Shell] The quit did not finish within " << limit.count() << " ms: ending now" << std::endl;
    runs->killAll();
    std::fflush(nullptr);
    std::_Exit(1);
  }).detach();
}

}  // namespace

OrderlyQuit::OrderlyQuit(std::shared_ptr<runner::RunRegistry> runs, Bounds bounds, std::function<void()> endLoop,
                         QObject* parent)
    : QObject(parent), m_runs(std::move(runs)), m_bounds(bounds), m_endLoop(std::move(endLoop)) {
  if (!m_endLoop) m_endLoop = [] { QCoreApplication::exit(0); };
  m_poll.setInterval(static_cast<int>(kPollInterval.count()));
  connect(&m_poll, &QTimer::timeout, this, &OrderlyQuit::check);
}

void OrderlyQuit::begin(const std::string& cause) {
  if (m_started) return;
  m_started = true;
  m_begin = std::chrono::steady_clock::now();
  startWatchdog(m_runs, m_bounds.hardLimit);
  // The page first: it hears of the quit before any run of it fails with
  // "stopped", so it starts no queued prompt in between.
  if (m_tellPage) m_tellPage();
  const std::size_t stopped = m_runs->closeAndStopAll();
  std::cout << "[Shell] Quitting (" << cause << "): " << stopped << " Claude Code run(s) stopped" << std::endl;
  m_poll.start();
  check();
}

void OrderlyQuit::pageReady() {
  QMetaObject::invokeMethod(
      this,
      [this] {
        m_pageReady = true;
        if (m_started) check();
      },
      Qt::QueuedConnection);
}

void OrderlyQuit::check() {
  if (!m_poll.isActive()) return;
  const bool runsEnded = m_runs->liveCount() == 0;
  const bool overdue = std::chrono::steady_clock::now() - m_begin >= m_bounds.pageWait;
  if (!(runsEnded && m_pageReady) && !overdue) return;
  m_poll.stop();
  if (!runsEnded) std::cerr << "[Shell] Claude Code run(s) still ending at quit\n";
  if (!m_pageReady) std::cerr << "[Shell] The page did not answer the quit in time\n";
  m_endLoop();
}

void OrderlyQuit::endAtOnce(runner::RunRegistry& runs, int signal) {
  runs.killAll();
  std::cerr << "[Shell] Second request to quit: ending at once" << std::endl;
  std::fflush(nullptr);
  std::_Exit(signal > 0 ? 128 + signal : 1);
}

}  // namespace vexlo::shell
