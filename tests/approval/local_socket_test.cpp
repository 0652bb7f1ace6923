// The private socket on this OS: where it lives, its modes, a round trip,
// and another user shut out.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <future>

#include "approval/local_socket.h"
#include "platform/platform.h"
#include "platform/posix/local_socket_posix.h"
#include "support/temp_dir.h"

namespace vexlo::approval {
namespace {

using vexlo::testing::TempDir;

// lstat reports on the path itself, so a socket is seen as a socket rather than as any link
// target; on failure the expectation fails and the zeroed mode is returned.
mode_t modeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode;
}

TEST(LocalSocket, OnlyThisUserCanReachItAndLinesGoBothWays) {
  TempDir runtime;
  ::chmod(runtime.path().c_str(), 0700);
  platform::PosixLocalSockets sockets(platform::privateRuntimeDir(runtime.path().string()));
  std::promise<std::string> received;
  auto listener = sockets.listen([&received](std::unique_ptr<LocalConnection> c) {
    auto line = c->readLine(1024, std::chrono::seconds(5));
    received.set_value(line ? *line : "error: " + line.error());
    (void)c->writeLine("answer");
  });
  ASSERT_TRUE(listener) << listener.error();
  const auto& l = **listener;
  EXPECT_EQ(l.folder().parent_path(), runtime.path());
  EXPECT_EQ(modeOf(l.folder().string()) & 07777, 0700u);
  EXPECT_TRUE(S_ISSOCK(modeOf(l.socketPath())));
  EXPECT_EQ(modeOf(l.socketPath()) & 0777, 0600u);

  auto connection = sockets.connect(l.socketPath());
  ASSERT_TRUE(connection) << connection.error();
  ASSERT_TRUE((*connection)->writeLine("request"));
  EXPECT_EQ(received.get_future().get(), "request");
  auto answer = (*connection)->readLine(1024, std::chrono::seconds(5));
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, "answer");

  // Only root can switch to another account here; the child exits 0 when its connect fails, 1 when
  // it reaches the socket and 3 when it cannot switch.
  if (::geteuid() == 0) {
    // Another account cannot open it: the folder shuts it out.
    const pid_t child = ::fork();
    if (child == 0) {
      if (::setuid(65534) != 0) ::_exit(3);
      auto other = sockets.connect(l.socketPath());
      ::_exit(other ? 1 : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "another user reached the socket";
  }
  const auto folder = l.folder();
  // Destroying the listener must remove its folder along with the socket.
  listener->reset();
  EXPECT_FALSE(std::filesystem::exists(folder)) << "the folder goes with the listener";
}

TEST(LocalSocket, ASharedOrForeignRuntimeFolderIsNotUsed) {
  TempDir open;
  ::chmod(open.path().c_str(), 0777);
  // A folder anyone can write to, or a relative path, is replaced by another folder; only a folder
  // private to its owner is used as given.
  EXPECT_NE(platform::privateRuntimeDir(open.path().string()), open.path());
  EXPECT_NE(platform::privateRuntimeDir(std::string("relative/dir")), std::filesystem::path("relative/dir"));
  TempDir mine;
  ::chmod(mine.path().c_str(), 0700);
  EXPECT_EQ(platform::privateRuntimeDir(mine.path().string()), mine.path());
}

TEST(LocalSocket, ALineLongerThanAskedForOrNoneInTimeIsAnError) {
  TempDir runtime;
  platform::PosixLocalSockets sockets(runtime.path());
  std::promise<std::string> outcome;
  auto listener = sockets.listen([&outcome](std::unique_ptr<LocalConnection> c) {
    auto first = c->readLine(16, std::chrono::seconds(5));
    outcome.set_value(first ? *first : first.error());
  });
  ASSERT_TRUE(listener);
  auto connection = sockets.connect((*listener)->socketPath());
  ASSERT_TRUE(connection);
  // A 100-character line against a limit of 16 fails the listener's read with the error text
  // checked below.
  ASSERT_TRUE((*connection)->writeLine(std::string(100, 'x')));
  EXPECT_EQ(outcome.get_future().get(), "the line is too long");
  // The listener never writes, so the client's 50 ms read must fail rather than block.
  auto nothing = (*connection)->readLine(16, std::chrono::milliseconds(50));
  EXPECT_FALSE(nothing);
}

}  // namespace
}  // namespace vexlo::approval
