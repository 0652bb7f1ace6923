#include "shell/single_instance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QThread>
#include <iostream>

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace vexlo::shell {
namespace {

constexpr char kShowRequest[] = "show\n";
constexpr char kAck[] = "ok\n";

QString userTag() {
#if defined(_WIN32)
  return qEnvironmentVariable("USERNAME");
#else
  return QString::number(::getuid());
#endif
}

}  // namespace

SingleInstance::SingleInstance(const QString& runtimeDir, QObject* parent)
    : QObject(parent),
      m_lockPath(QDir(runtimeDir).filePath(QStringLiteral("vexlo-%1.lock").arg(userTag()))),
      m_socketPath(QDir(runtimeDir).filePath(QStringLiteral("vexlo-%1.sock").arg(userTag()))) {}

SingleInstance::~SingleInstance() { release(); }

QString SingleInstance::defaultRuntimeDir() {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QDir(runtime).exists()) return runtime;
  return QDir::tempPath();
}

SingleInstance::Role SingleInstance::claim(std::chrono::milliseconds notifyTimeout) {
  m_lock = std::make_unique<QLockFile>(m_lockPath);
  // Never stale by age: the program runs for weeks. Stale only when the
  // recorded owner is no longer running.
  m_lock->setStaleLockTime(0);
  if (!m_lock->tryLock(0)) {
    m_lock.reset();
    if (notifyRunning(notifyTimeout)) return Role::Secondary;
    std::cerr << "[Shell] Another instance holds " << m_lockPath.toStdString()
              << " but does not answer; starting anyway\n";
    return Role::Unguarded;
  }
  // We own the lock, so any socket file left here is from a dead instance.
  QLocalServer::removeServer(m_socketPath);
  m_server = std::make_unique<QLocalServer>();
  m_server->setSocketOptions(QLocalServer::UserAccessOption);
  if (!m_server->listen(m_socketPath)) {
    std::cerr << "[Shell] Cannot listen for later launches: " << m_server->errorString().toStdString() << "\n";
    m_server.reset();
    return Role::Primary;
  }
  connect(m_server.get(), &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
  return Role::Primary;
}

void SingleInstance::release() {
  if (m_server) {
    m_server->close();
    m_server.reset();
  }
  if (m_lock) {
    m_lock->unlock();
    m_lock.reset();
  }
}

bool SingleInstance::notifyRunning(std::chrono::milliseconds timeout) {
  // The first instance may hold the lock but not listen yet: retry until the
  // deadline.
  QDeadlineTimer deadline(timeout);
  while (!deadline.hasExpired()) {
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (socket.waitForConnected(static_cast<int>(std::min<qint64>(500, deadline.remainingTime())))) {
      socket.write(kShowRequest);
      if (socket.waitForBytesWritten(2000) && socket.waitForReadyRead(2000) && socket.readLine() == kAck) {
        return true;
      }
    }
    QThread::msleep(50);
  }
  return false;
}

void SingleInstance::onNewConnection() {
  while (QLocalSocket* socket = m_server->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      if (!socket->canReadLine()) return;
      // The launch arguments and working folder of the second instance are
      // not used: any well-formed request just shows the window.
      if (socket->readLine() == kShowRequest) {
        socket->write(kAck);
        socket->flush();
        emit activated();
      }
      socket->disconnectFromServer();
    });
  }
}

}  // namespace vexlo::shell
