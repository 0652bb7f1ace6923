#include "shell/tray_icon.h"

#include <QAction>
#include <QIcon>

namespace vexlo::shell {

TrayIcon::TrayIcon(std::function<void()> showWindow, std::function<void()> quit, QObject* parent)
    : QObject(parent), m_menu(std::make_unique<QMenu>()) {
  QAction* showItem = m_menu->addAction(QStringLiteral("Show"));
  showItem->setObjectName(QStringLiteral("show"));
  QAction* quitItem = m_menu->addAction(QStringLiteral("Quit"));
  quitItem->setObjectName(QStringLiteral("quit"));
  connect(showItem, &QAction::triggered, this, [showWindow] { showWindow(); });
  connect(quitItem, &QAction::triggered, this, [quit] { quit(); });

  QIcon image(QStringLiteral(":/vexlo/tray-icon.png"));
  // A template image: the system tints it for light and dark menu bars.
  image.setIsMask(true);
  m_icon.setIcon(image);
  m_icon.setToolTip(QStringLiteral("vexlo"));
  m_icon.setContextMenu(m_menu.get());
  connect(&m_icon, &QSystemTrayIcon::activated, this, [showWindow](QSystemTrayIcon::ActivationReason reason) {
    // Trigger is the primary button's click; other buttons and double
    // clicks leave the window alone.
    if (reason == QSystemTrayIcon::Trigger) showWindow();
  });
}

TrayIcon::~TrayIcon() { m_icon.hide(); }

bool TrayIcon::show() {
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return false;
  m_icon.show();
  return true;
}

}  // namespace vexlo::shell
