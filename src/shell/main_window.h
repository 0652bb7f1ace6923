#pragma once
// The one window. Closing it only hides it: the page keeps running so that
// mobile clients can still reach the desktop.

#include <QMainWindow>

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

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QWebEngineView* m_view;
};

}  // namespace vexlo::shell
