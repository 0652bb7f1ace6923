#pragma once
// How the program ends, whoever asks (the tray's Quit, SIGTERM/SIGINT/SIGHUP,
// the end of the session, the dock's Quit, a restart after an update): every
// Claude Code run is stopped the way Stop stops it, the page is told and
// gets the chance to write what the stopped runs leave behind, and only then
// does the event loop end (the caller then closes the web profile, which
// writes the page's storage to disk, and the embedded cloud). Each wait has
// a bound, and a watchdog ends the process if the whole quit overruns.

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "runner/run_registry.h"

namespace vexlo::shell {

class OrderlyQuit final : public QObject {
  Q_OBJECT

 public:
  struct Bounds {
    // Until the page must have answered; runs get SIGKILL well before.
    std::chrono::milliseconds pageWait{6000};
    // Until the watchdog ends the process, whatever it is doing.
    std::chrono::milliseconds hardLimit{9000};
  };

  // `endLoop` ends the event loop with 0 (by default the application's).
  OrderlyQuit(std::shared_ptr<runner::RunRegistry> runs, Bounds bounds, std::function<void()> endLoop = {},
              QObject* parent = nullptr);

  // How the page hears of the quit (the bridge's "quit" event).
  void setPageNotifier(std::function<void()> tellPage) { m_tellPage = std::move(tellPage); }

  // Starts the quit; calls after the first do nothing. Main thread.
  void begin(const std::string& cause);
  // The page has finished what it does before a quit. Any thread.
  void pageReady();
  [[nodiscard]] bool started() const { return m_started; }

  // A second request while quitting: SIGKILL to every run, then the process
  // ends with 128 + the signal (1 when no signal asked). Any thread.
  [[noreturn]] static void endAtOnce(runner::RunRegistry& runs, int signal);

 private:
  void check();

  std::shared_ptr<runner::RunRegistry> m_runs;
  std::function<void()> m_tellPage;
  Bounds m_bounds;
  std::function<void()> m_endLoop;
  QTimer m_poll;
  std::chrono::steady_clock::time_point m_begin;
  bool m_started = false;
  bool m_pageReady = false;
};

}  // namespace vexlo::shell
