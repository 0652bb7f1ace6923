// Processes by id and start time against real processes: a start time that
// does not match is never signalled, and an ended process counts as gone
// (also while it is a zombie nobody has reaped).
#include "platform/linux/process_table_linux.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "base/process.h"
#include "platform/platform.h"

namespace vexlo::platform {
namespace {

using runner::StopSignal;

std::shared_ptr<base::Process> startSleeper() {
  auto started = systemProcessLauncher().start(base::ProcessSpec::fromArgv({"/bin/sleep", "60"}));
  EXPECT_TRUE(started.ok()) << (started.ok() ? "" : started.error());
  return started.ok() ? *started : nullptr;
}

TEST(LinuxProcessTable, AProcessIsKnownByItsIdAndStartTimeOnly) {
  LinuxProcessTable table;
  EXPECT_EQ(table.selfPid(), static_cast<std::uint32_t>(::getpid()));
  ASSERT_TRUE(table.startTime(table.selfPid()).has_value());
  EXPECT_FALSE(table.startTime(0).has_value());

  auto sleeper = startSleeper();
  ASSERT_TRUE(sleeper);
  const std::uint32_t pid = sleeper->pid();
  const auto start = table.startTime(pid);
  ASSERT_TRUE(start.has_value());
  EXPECT_EQ(table.startTime(pid), start) << "stable while it runs";
  EXPECT_NE(start, table.startTime(table.selfPid()));

  EXPECT_FALSE(table.signal(pid, *start + "0", StopSignal::Kill)) << "another start time: not this process";
  EXPECT_FALSE(table.waitGone(pid, *start, std::chrono::milliseconds(0)));
  EXPECT_TRUE(table.waitGone(pid, *start + "0", std::chrono::milliseconds(0))) << "that process is long gone";

  ASSERT_TRUE(table.signal(pid, *start, StopSignal::Terminate));
  // Not reaped yet: a zombie has ended all the same.
  EXPECT_TRUE(table.waitGone(pid, *start, std::chrono::seconds(10)));
  EXPECT_FALSE(table.startTime(pid).has_value());
  EXPECT_FALSE(table.signal(pid, *start, StopSignal::Kill));
  auto status = sleeper->wait();
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(*status, base::ExitStatus::killedBy(SIGTERM));
}

TEST(LinuxProcessTable, ALeftoverRunThatLeadsAGroupIsStoppedWithWhatItStarted) {
  // The shell stands in for a run started in a group of its own; its sleep for
  // a test suite one of its tools started.
  const auto dir = std::filesystem::temp_directory_path() / ("vexlo-group-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto pidFile = dir / "child.pid";
  auto spec = base::ProcessSpec::fromArgv({"/bin/sh", "-c",
                                           "sleep 600 & echo $! > " + (dir / "tmp").string() + " && mv " +
                                               (dir / "tmp").string() + " " + pidFile.string() + " && wait"});
  spec.newSession = true;
  auto started = systemProcessLauncher().start(spec);
  ASSERT_TRUE(started.ok()) << started.error();
  auto leader = *started;
  pid_t child = 0;
  for (int i = 0; i < 1000 && child == 0; ++i) {
    std::ifstream in(pidFile);
    if (!(in >> child)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_NE(child, 0);

  LinuxProcessTable table;
  const auto leaderStart = table.startTime(leader->pid());
  const auto childStart = table.startTime(static_cast<std::uint32_t>(child));
  ASSERT_TRUE(leaderStart && childStart);
  ASSERT_TRUE(table.signal(leader->pid(), *leaderStart, StopSignal::Terminate));
  EXPECT_TRUE(table.waitGone(static_cast<std::uint32_t>(child), *childStart, std::chrono::seconds(10)))
      << "the group's other members get the signal too";
  EXPECT_TRUE(leader->wait().ok());
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vexlo::platform
