#include "shell/ui_watchdog_timer.h"

#include <QTimer>
#include <iostream>
#include <memory>

#include "shell/ui_watchdog.h"
#include "updater/update_config.h"

namespace vexlo::shell {

void startUiWatchdogInTestBuilds(QObject* parent) {
  if (!updater::build::kTestEnvironment) return;
  auto watchdog = std::make_shared<UiWatchdog>(std::chrono::steady_clock::now,
                                               [](const std::string& line) { std::cout << line << std::endl; });
  auto* timer = new QTimer(parent);
  timer->setTimerType(Qt::PreciseTimer);
  timer->setInterval(UiWatchdog::kInterval);
  QObject::connect(timer, &QTimer::timeout, timer, [watchdog] { watchdog->tick(); });
  timer->start();
}

}  // namespace vexlo::shell
