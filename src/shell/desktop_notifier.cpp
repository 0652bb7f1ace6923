/*
 * Shows a notification through the session bus's freedesktop notification service when that
 * service is running or activatable, else as a tray balloon; macOS and Windows only use the
 * balloon. The first bus notification asks for the service's capabilities without waiting and
 * caches whether bodies are read as markup. Later notifications reuse that answer. A failed Notify
 * call falls back to the balloon in its completion handler, and logs only when the tray cannot
 * show it either.
 */
#include "shell/desktop_notifier.h"

#include <iostream>

#include "shell/markup_escape.h"

#if !defined(__APPLE__) && !defined(_WIN32)
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>
#endif

namespace vexlo::shell {
namespace {

// Used both as the bus timeout and as the balloon's duration.
constexpr int kShownForMs = 8000;

#if !defined(__APPLE__) && !defined(_WIN32)
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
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
  // A destroyed or hidden tray cannot show a balloon; false lets the caller fall back or report an
  // error.
  if (m_tray.isNull() || !m_tray->isVisible()) return false;
  m_tray->showMessage(title, body, QSystemTrayIcon::Information, kShownForMs);
  return true;
}

#if !defined(__APPLE__) && !defined(_WIN32)
void DesktopNotifier::notify(const QString& title, const QString& body) {
  const QString shownBody =
      m_bodyMarkup.value_or(true) ? QString::fromStdString(escapeMarkup(body.toStdString())) : body;
  QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
  // app name, replaces id, icon, summary (always plain text), body, actions, hints, timeout.
  message << QStringLiteral("vexlo") << 0U << QStringLiteral("vexlo") << title << shownBody << QStringList()
          << QVariantMap() << kShownForMs;
  // Sent without waiting; the finished handler falls back to the tray only when the call failed.
  auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message), this);
  QPointer<DesktopNotifier> self(this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [self, title, body](QDBusPendingCallWatcher* call) {
    // The tray balloon shows plain text: the unescaped body.
    if (call->isError() && self && !self->showInTray(title, body)) {
      std::cerr << "[Shell] The notification could not be shown: " << call->error().message().toStdString() << "\n";
    }
    call->deleteLater();
  });
}
#endif

Status DesktopNotifier::show(const std::string& title, const std::string& body) {
  const QString qTitle = QString::fromStdString(title);
  const QString qBody = QString::fromStdString(body);
#if !defined(__APPLE__) && !defined(_WIN32)
  // The service counts as known when it is registered now or can be started on demand.
  const bool serviceKnown = m_bus.isConnected() && m_bus.interface() != nullptr &&
                            (m_bus.interface()->isServiceRegistered(kService).value() ||
                             m_bus.interface()->activatableServiceNames().value().contains(kService));
  if (serviceKnown) {
    if (m_bodyMarkup.has_value()) {
      notify(qTitle, qBody);
      return okStatus();
    }
    // A notification service that reads bodies as markup says so in its
    // capabilities ("body-markup"); one that does not must get the text
    // unescaped, or it would show "&amp;".
    const QDBusMessage capabilities =
        QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(capabilities), this);
    QPointer<DesktopNotifier> self(this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [self, qTitle, qBody](QDBusPendingCallWatcher* call) {
      // Scheduled before the early return, so the watcher is freed whether or not the notifier
      // still exists.
      call->deleteLater();
      if (!self) return;
      const QDBusPendingReply<QStringList> reply = *call;
      // No answer: escaping is the safe guess, most services read markup.
      self->m_bodyMarkup = reply.isError() || reply.value().contains(QStringLiteral("body-markup"));
      self->notify(qTitle, qBody);
    });
    return okStatus();
  }
#endif
  // Reached on macOS and Windows, and on Linux without a known service; a hidden or missing tray
  // ends in an error.
  if (showInTray(qTitle, qBody)) return okStatus();
  return makeError("Failed to show the notification: this desktop has no notification service");
}

}  // namespace vexlo::shell
