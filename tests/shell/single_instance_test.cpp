/*
 * Checks SingleInstance, which uses a lock file and a local socket in a given directory to decide
 * whether a launch is the primary instance. A second claim on the same directory is expected to
 * return Secondary and make the primary emit activated. A released lock, or one left by a dead
 * process, goes to the next claim. A live holder that never answers leads to Unguarded once the
 * timeout passes. The primary answers through the event loop of the test thread, so second claims
 * run on a worker while this thread spins.
 */
#include "shell/single_instance.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QLockFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <future>

#include "qt_test_util.h"

namespace vexlo::shell {
namespace {

using Role = SingleInstance::Role;
using testing::spinUntil;

// The second launch blocks while it talks to the first, which needs this
// thread's event loop to answer, so it runs on its own thread.
Role claimOnOtherThread(const QString& dir, std::chrono::milliseconds timeout) {
  // The second instance is created, used and destroyed entirely on the worker thread, so its Qt
  // objects live on that thread.
  auto future = std::async(std::launch::async, [dir, timeout] {
    SingleInstance second(dir);
    return second.claim(timeout);
  });
  // Spinning, rather than blocking in get(), keeps the primary's socket served while the second
  // instance waits for its answer.
  spinUntil([&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 20000);
  return future.get();
}

pid_t deadPid() {
  // The child exits at once and is reaped, so its pid names no live process and a lock naming it
  // reads as stale.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

TEST(SingleInstance, SecondLaunchAsksTheFirstToShowItselfEveryTime) {
  QTemporaryDir dir;
  SingleInstance first(dir.path());
  int activations = 0;
  QObject::connect(&first, &SingleInstance::activated, [&] { ++activations; });
  ASSERT_EQ(first.claim(), Role::Primary);

  EXPECT_EQ(claimOnOtherThread(dir.path(), std::chrono::seconds(5)), Role::Secondary);
  ASSERT_TRUE(spinUntil([&] { return activations == 1; }));
  // A second launch made after the first one still activates, so the primary keeps listening after
  // answering once.
  EXPECT_EQ(claimOnOtherThread(dir.path(), std::chrono::seconds(5)), Role::Secondary);
  ASSERT_TRUE(spinUntil([&] { return activations == 2; }));
}

TEST(SingleInstance, ReleasedLockGoesToTheNextLaunch) {
  QTemporaryDir dir;
  SingleInstance first(dir.path());
  ASSERT_EQ(first.claim(), Role::Primary);
  first.release();
  SingleInstance next(dir.path());
  EXPECT_EQ(next.claim(), Role::Primary);
}

TEST(SingleInstance, LockAndSocketLeftByACrashedInstanceAreTakenOver) {
  QTemporaryDir dir;
  SingleInstance probe(dir.path());
  {
    // What a killed instance leaves: its lock naming a pid that is gone, and
    // the socket file.
    QFile lock(probe.lockPath());
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    // The lock is written in QLockFile's layout of pid, application name and host name, so it
    // reads as held on this host by a process that is gone.
    lock.write(QByteArray::number(deadPid()) + "\nvexlo\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    QFile socket(probe.socketPath());
    // An empty file is left at the socket path. The later Secondary claim shows the new primary
    // got past it and is listening.
    ASSERT_TRUE(socket.open(QIODevice::WriteOnly));
  }
  SingleInstance next(dir.path());
  int activations = 0;
  QObject::connect(&next, &SingleInstance::activated, [&] { ++activations; });
  ASSERT_EQ(next.claim(), Role::Primary);
  EXPECT_EQ(claimOnOtherThread(dir.path(), std::chrono::seconds(5)), Role::Secondary) << "and it listens";
  EXPECT_TRUE(spinUntil([&] { return activations == 1; }));
}

TEST(SingleInstance, LiveHolderThatNeverAnswersLetsTheLaunchGoOn) {
  QTemporaryDir dir;
  SingleInstance probe(dir.path());
  QLockFile held(probe.lockPath());
  // Locking here, with no listener on the socket, makes the lock live but silent. The claim can
  // neither take it over nor get an answer, so after 300 ms it reports Unguarded.
  ASSERT_TRUE(held.tryLock(0));
  SingleInstance late(dir.path());
  EXPECT_EQ(late.claim(std::chrono::milliseconds(300)), Role::Unguarded);
}

}  // namespace
}  // namespace vexlo::shell
