#pragma once
// One running program per user. A second launch asks the running one to show
// its window and ends. A bare "is the socket there" check loses races between
// simultaneous launches, so the lock file decides who is first and the local
// socket only carries the "show" request. The lock records its owner's pid,
// so a lock left by a crashed process is taken over.

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <chrono>
#include <memory>

namespace vexlo::shell {

class SingleInstance final : public QObject {
  Q_OBJECT

 public:
  enum class Role {
    Primary,    // we hold the lock and listen for later launches
    Secondary,  // another instance runs and has been asked to show itself
    Unguarded,  // another instance holds the lock but could not be reached
  };

  // `runtimeDir` holds the lock file and the socket; both are per user.
  explicit SingleInstance(const QString& runtimeDir, QObject* parent = nullptr);
  ~SingleInstance() override;

  // The folder for the current user: XDG_RUNTIME_DIR, else the temp folder.
  static QString defaultRuntimeDir();

  Role claim(std::chrono::milliseconds notifyTimeout = std::chrono::seconds(10));
  // Gives up the lock and the socket (before a restart starts the successor).
  void release();

  QString lockPath() const { return m_lockPath; }
  QString socketPath() const { return m_socketPath; }

 signals:
  // A later launch asked for the window.
  void activated();

 private:
  bool notifyRunning(std::chrono::milliseconds timeout);
  void onNewConnection();

  QString m_lockPath;
  QString m_socketPath;
  std::unique_ptr<QLockFile> m_lock;
  std::unique_ptr<QLocalServer> m_server;
};

}  // namespace vexlo::shell
