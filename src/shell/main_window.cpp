/*
 * Hosts the page in a web view and keeps the global WINDOW_HIDDEN flag in step with closing and
 * showing. Every show, hide, activation or minimise change calls the optional listener.
 * windowStateJson combines the flag with the widget's state into the reported object.
 */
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
  // Cleared before show(), so anything the showEvent listener reads already sees the window as not
  // hidden.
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
  // Ignoring the close keeps the window and page alive; the flag is set before hide() so the
  // hideEvent listener already sees it.
  event->ignore();
  WINDOW_HIDDEN.store(true, std::memory_order_relaxed);
  hide();
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  stateChanged();
}

void MainWindow::hideEvent(QHideEvent* event) {
  QMainWindow::hideEvent(event);
  stateChanged();
}

void MainWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::ActivationChange || event->type() == QEvent::WindowStateChange) stateChanged();
}

void MainWindow::stateChanged() {
  if (m_stateListener) m_stateListener();
}

Json windowStateJson(const QWidget* window) {
  if (window == nullptr) return Json{{"hidden", true}, {"visible", false}, {"focused", false}};
  // A minimised window counts as not visible even though isVisible() stays true.
  return Json{{"hidden", WINDOW_HIDDEN.load(std::memory_order_relaxed)},
              {"visible", window->isVisible() && !window->isMinimized()},
              {"focused", window->isActiveWindow()}};
}

}  // namespace vexlo::shell
