// Notifications through a stand-in for the desktop's notification service on
// a private bus, and the drop helper's path filtering.
#include "shell/desktop_notifier.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QTemporaryDir>
#include <QVariantMap>

#include "qt_test_util.h"
#include "shell/file_drop_filter.h"

namespace vexlo::shell {

// org.freedesktop.Notifications' Notify, recording each call.
class FakeNotificationService final : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  struct Call {
    QString app, summary, body;
    int timeout;
  };
  std::vector<Call> calls;
  // Advertises body markup unless a test replaces this list.
  QStringList capabilities = {QStringLiteral("body"), QStringLiteral("body-markup")};

 public slots:  // NOLINT
  Q_SCRIPTABLE QStringList GetCapabilities() { return capabilities; }
  // Records the call and returns its 1-based position as the notification id.
  Q_SCRIPTABLE uint Notify(const QString& app, uint /*replacesId*/, const QString& /*icon*/, const QString& summary,
                           const QString& body, const QStringList& /*actions*/, const QVariantMap& /*hints*/,
                           int timeout) {
    calls.push_back({app, summary, body, timeout});
    return static_cast<uint>(calls.size());
  }
};

namespace {

using testing::spinUntil;

// A private message bus for one test.
class PrivateBus {
 public:
  PrivateBus() {
    // Runs a separate bus daemon with its socket in the temporary directory; --print-address=1
    // writes the listening address to stdout.
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                    QStringLiteral("--address=unix:path=") + m_dir.filePath(QStringLiteral("bus"))});
    // Waits up to ten seconds for that line; without it the address stays empty and ready() is
    // false.
    if (m_daemon.waitForReadyRead(10000)) m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
  }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;
  // Kills and then waits, so no daemon outlives the test.
  ~PrivateBus() {
    m_daemon.kill();
    m_daemon.waitForFinished();
  }
  // The connection name is what disconnectFromBus later takes to close it.
  QDBusConnection connect(const QString& name) const { return QDBusConnection::connectToBus(m_address, name); }
  [[nodiscard]] bool ready() const { return !m_address.isEmpty(); }

 private:
  QTemporaryDir m_dir;
  QProcess m_daemon;
  QString m_address;
};

// The body names a project and may quote an answer: a service that reads
// markup in bodies gets it escaped, so "<b>" or a link shows as typed; one
// that reads plain text gets it unchanged. The title is plain text for every
// service.
TEST(DesktopNotifier, SendsTheNoticeAsPlainTextToTheDesktopsNotificationService) {
  // Each row is the service's capability list and the body it must receive for the first notice:
  // escaped when body-markup is offered, untouched when not.
  const std::pair<QStringList, QString> cases[] = {
      {{QStringLiteral("body"), QStringLiteral("body-markup")},
       QStringLiteral("Task completed: web &lt;b&gt;&amp;&lt;/b&gt; &lt;a href=&quot;x&quot;&gt;")},
      {{QStringLiteral("body")}, QStringLiteral("Task completed: web <b>&</b> <a href=\"x\">")},
  };
  for (const auto& [capabilities, body] : cases) {
    SCOPED_TRACE(capabilities.join(QStringLiteral(",")).toStdString());
    PrivateBus bus;
    ASSERT_TRUE(bus.ready()) << "dbus-daemon did not start";
    QDBusConnection serviceSide = bus.connect(QStringLiteral("service"));
    FakeNotificationService service;
    service.capabilities = capabilities;
    // The fake is exported at the standard path and claims the well-known name on its own
    // connection, so the notifier on the client connection reaches it as it would the real
    // service.
    ASSERT_TRUE(serviceSide.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                                           QDBusConnection::ExportScriptableSlots));
    ASSERT_TRUE(serviceSide.registerService(QStringLiteral("org.freedesktop.Notifications")));

    DesktopNotifier notifier(nullptr, bus.connect(QStringLiteral("client")));
    ASSERT_TRUE(notifier.show("vexlo <i>", "Task completed: web <b>&</b> <a href=\"x\">").ok());
    // Sent right after the first, when the capabilities may or may not have been fetched yet; its
    // escaping follows the same rule.
    ASSERT_TRUE(notifier.show("vexlo <i>", "second & last").ok());  // the capabilities are known by now or not
    ASSERT_TRUE(spinUntil([&] { return service.calls.size() == 2; }));
    // The app name is vexlo whatever the title says, and the title keeps its "<i>" as typed.
    EXPECT_EQ(service.calls[0].app, QStringLiteral("vexlo"));
    EXPECT_EQ(service.calls[0].summary, QStringLiteral("vexlo <i>"));
    EXPECT_EQ(service.calls[0].body, body);
    EXPECT_EQ(service.calls[1].body,
              capabilities.size() == 2 ? QStringLiteral("second &amp; last") : QStringLiteral("second & last"));
    // The notice must carry a positive timeout.
    EXPECT_GT(service.calls[0].timeout, 0);
    // Closing both named connections lets the next row open fresh ones under the same names.
    QDBusConnection::disconnectFromBus(QStringLiteral("service"));
    QDBusConnection::disconnectFromBus(QStringLiteral("client"));
  }
}

TEST(DesktopNotifier, WithoutServiceOrTrayTheCallerLearnsWhy) {
  PrivateBus bus;
  ASSERT_TRUE(bus.ready()) << "dbus-daemon did not start";
  // Nothing claims the notification name on this bus, so show must fail and say why.
  DesktopNotifier notifier(nullptr, bus.connect(QStringLiteral("lonely")));
  auto shown = notifier.show("vexlo", "Task completed: x");
  ASSERT_FALSE(shown.ok());
  EXPECT_NE(shown.error().find("no notification service"), std::string::npos);
  QDBusConnection::disconnectFromBus(QStringLiteral("lonely"));
}

TEST(FileDrop, OnlyLocalFilesInDropOrder) {
  const QList<QUrl> urls = {QUrl::fromLocalFile(QStringLiteral("/tmp/b c.txt")), QUrl(QStringLiteral("https://x.y/z")),
                            QUrl(QStringLiteral("file:///home/u/%C3%A9.png")), QUrl()};
  // The https and empty URLs are dropped, the others keep their drop order, and percent escapes
  // are decoded to the raw UTF-8 bytes of the file name.
  EXPECT_EQ(localPathsOf(urls), (std::vector<std::string>{"/tmp/b c.txt", "/home/u/\xC3\xA9.png"}));
}

}  // namespace
}  // namespace vexlo::shell

#include "desktop_notifier_test.moc"
