#include "shell/desktop_notifier.h"

#include <iostream>

#if !defined(__APPLE__) && !defined(_WIN32)
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QVariantMap>
#endif

namespace vexlo::shell {
namespace {

constexpr int kShownForMs = 8000;

#if !defined(__APPLE__) && !defined(_WIN32)
const QString kService = QStringLiteral("org.freedesktop.Notifications");
#endif

}  // namespace

#if !defined(__APPLE__) && !defined(_WIN32)
DesktopNotifier::DesktopNotifier(QSystemTrayIcon* tray, QObject* parent)
    : DesktopNotifier(tray, QDBusConnection::sessionBus(), parent) {}

DesktopNotifier::DesktopNotifier(QSystemTrayIcon* tray, const QDBusConnection& bus, QObject* parent)
    : QObject(parent), m_tray(tray), m_bus(bus) {}
#else
DesktopNotifier::DesktopNotifier(QSystemTrayIcon* tray, QObject* parent) : QObject(parent), m_tray(tray) {}
#endif

bool DesktopNotifier::showInTray(const QString& title, const QString& body) {
  if (m_tray.isNull() || !m_tray->isVisible()) return false;
  m_tray->showMessage(title, body, QSystemTrayIcon::Information, kShownForMs);
  return true;
}

Status DesktopNotifier::show(const std::string& title, const std::string& body) {
  const QString qTitle = QString::fromStdString(title);
  const QString qBody = QString::fromStdString(body);
#if !defined(__APPLE__) && !defined(_WIN32)
  const bool serviceKnown = m_bus.isConnected() && m_bus.interface() != nullptr &&
                            (m_bus.interface()->isServiceRegistered(kService).value() ||
                             m_bus.interface()->activatableServiceNames().value().contains(kService));
  if (serviceKnown) {
    QDBusMessage notify = QDBusMessage::createMethodCall(kService, QStringLiteral("/org/freedesktop/Notifications"),
                                                         kService, QStringLiteral("Notify"));
    // app name, replaces id, icon, summary, body, actions, hints, timeout.
    notify << QStringLiteral("vexlo") << 0U << QStringLiteral("vexlo") << qTitle << qBody << QStringList()
           << QVariantMap() << kShownForMs;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(notify), this);
    QPointer<DesktopNotifier> self(this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [self, qTitle, qBody](QDBusPendingCallWatcher* call) {
      if (call->isError() && self && !self->showInTray(qTitle, qBody)) {
        std::cerr << "[Shell] The notification could not be shown: " << call->error().message().toStdString() << "\n";
      }
      call->deleteLater();
    });
    return okStatus();
  }
#endif
  if (showInTray(qTitle, qBody)) return okStatus();
  return makeError("Failed to show the notification: this desktop has no notification service");
}

}  // namespace vexlo::shell
