/*
 * Builds a watchdog that reports to standard output and is driven by a precise timer owned by
 * `page`. The timer starts on the page's first loadFinished only.
 */
#include "shell/ui_watchdog_timer.h"

#include <QTimer>
#include <QWebEnginePage>
#include <iostream>
#include <memory>

#include "shell/ui_watchdog.h"
#include "updater/update_config.h"

namespace vexlo::shell {

void startUiWatchdogInTestBuilds(QWebEnginePage* page) {
  if (!updater::build::kTestEnvironment) return;
  auto watchdog = std::make_shared<UiWatchdog>(std::chrono::steady_clock::now, currentThreadTimes,
                                               [](const std::string& line) { std::cout << line << std::endl; });
  auto* timer = new QTimer(page);
  timer->setTimerType(Qt::PreciseTimer);
  timer->setInterval(UiWatchdog::kInterval);
  QObject::connect(timer, &QTimer::timeout, timer, [watchdog] { watchdog->tick(); });
  // The connection is kept in shared storage so the handler can disconnect itself, and later loads
  // then leave the running timer alone.
  auto started = std::make_shared<QMetaObject::Connection>();
  *started = QObject::connect(page, &QWebEnginePage::loadFinished, timer, [timer, started] {
    QObject::disconnect(*started);
    timer->start();
  });
}

}  // namespace vexlo::shell
