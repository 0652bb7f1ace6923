#pragma once
// The one window. Closing it only hides it: the page keeps running so that
// mobile clients can still reach the desktop.

#include <QMainWindow>
#include <functional>

#include "base/json.h"

class QWebEngineView;
class QWebEnginePage;

namespace vexlo::shell {

class MainWindow final : public QMainWindow {
  Q_OBJECT

 public:
  static constexpr int kWidth = 1100;
  static constexpr int kHeight = 700;

  explicit MainWindow(QWebEnginePage* page, QWidget* parent = nullptr);

  // Shows (un-minimising) and focuses the window; clears WINDOW_HIDDEN.
  void showAndFocus();
  QWebEngineView* view() const { return m_view; }

  // Called on every show, hide, minimise and focus change.
  void setStateListener(std::function<void()> listener) { m_stateListener = std::move(listener); }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void stateChanged();

  QWebEngineView* m_view;
  std::function<void()> m_stateListener;
};

// What the window_state facility and the "window-state" event report;
// a missing window counts as hidden.
Json windowStateJson(const QWidget* window);

}  // namespace vexlo::shell
