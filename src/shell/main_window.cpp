#include "shell/main_window.h"

#include <QCloseEvent>
#include <QWebEngineView>

#include "shell/window_state.h"

namespace vexlo::shell {

MainWindow::MainWindow(QWebEnginePage* page, QWidget* parent) : QMainWindow(parent), m_view(new QWebEngineView(this)) {
  setWindowTitle(QStringLiteral("vexlo Desktop"));
  resize(kWidth, kHeight);
  m_view->setPage(page);
  setCentralWidget(m_view);
}

void MainWindow::showAndFocus() {
  WINDOW_HIDDEN.store(false, std::memory_order_relaxed);
  if (isMinimized()) {
    showNormal();
  } else {
    show();
  }
  raise();
  activateWindow();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  event->ignore();
  hide();
  WINDOW_HIDDEN.store(true, std::memory_order_relaxed);
}

}  // namespace vexlo::shell
