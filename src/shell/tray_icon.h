#pragma once
// The status-bar icon with its "Show"/"Quit" menu.

#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <functional>
#include <memory>

namespace vexlo::shell {

class TrayIcon final : public QObject {
  Q_OBJECT

 public:
  TrayIcon(std::function<void()> showWindow, std::function<void()> quit, QObject* parent = nullptr);
  ~TrayIcon() override;

  // False when the desktop has no status area to put an icon in.
  bool show();
  QSystemTrayIcon& icon() { return m_icon; }

 private:
  std::unique_ptr<QMenu> m_menu;
  QSystemTrayIcon m_icon;
};

}  // namespace vexlo::shell
