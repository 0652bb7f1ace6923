#pragma once
// System notifications ("Task completed: …"): the desktop's notification
// service over D-Bus where there is one (org.freedesktop.Notifications),
// else a balloon from the tray icon (macOS and Windows show these as system
// notifications too).

#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <functional>
#include <optional>
#include <string>

#include "base/result.h"

#if !defined(__APPLE__) && !defined(_WIN32)
#include <QDBusConnection>
#endif

namespace vexlo::shell {

class DesktopNotifier final : public QObject {
  Q_OBJECT

 public:
  explicit DesktopNotifier(QSystemTrayIcon* tray, QObject* parent = nullptr);
#if !defined(__APPLE__) && !defined(_WIN32)
  // Tests pass a private bus.
  DesktopNotifier(QSystemTrayIcon* tray, const QDBusConnection& bus, QObject* parent = nullptr);
#endif

  // Sends without waiting for the service; an error only when no way to
  // show a notification exists at all. Both texts are plain: the body names
  // a project and may quote an answer, so it is escaped for a service that
  // reads markup in bodies.
  Status show(const std::string& title, const std::string& body);

 private:
  bool showInTray(const QString& title, const QString& body);
#if !defined(__APPLE__) && !defined(_WIN32)
  void notify(const QString& title, const QString& body);
#endif

  QPointer<QSystemTrayIcon> m_tray;
#if !defined(__APPLE__) && !defined(_WIN32)
  QDBusConnection m_bus;
  // Whether the service reads markup in bodies; unknown until it is asked
  // (once, without waiting).
  std::optional<bool> m_bodyMarkup;
#endif
};

}  // namespace vexlo::shell
