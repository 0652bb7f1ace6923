// Processes by id and start time against real processes: a start time that
// does not match is never signalled, and an ended process counts as gone
// (also while it is a zombie nobody has reaped).
#include "platform/linux/process_table_linux.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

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

}  // namespace
}  // namespace vexlo::platform
