#include "platform/linux/power_linux.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "base/env.h"
#include "child_process.h"
#include "command_call.h"
#include "core/commands.h"
#include "mock_logind.h"
#include "platform/platform.h"
#include "power/power_commands.h"
#include "power/power_service.h"
#include "support/fake_programs.h"
#include "support/temp_dir.h"

namespace vexlo::platform {
namespace {

using testing::FakePrograms;
using testing::MockLogind;

// Points this process's system bus at `address` for one test.
class SystemBusOverride {
 public:
  explicit SystemBusOverride(const std::string& address) {
    if (const char* old = std::getenv("DBUS_SYSTEM_BUS_ADDRESS")) m_old = old;
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
  }
  SystemBusOverride(const SystemBusOverride&) = delete;
  SystemBusOverride& operator=(const SystemBusOverride&) = delete;
  ~SystemBusOverride() {
    if (m_old) {
      ::setenv("DBUS_SYSTEM_BUS_ADDRESS", m_old->c_str(), 1);
    } else {
      ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }
  }

 private:
  std::optional<std::string> m_old;
};

// A private message bus, started and stopped by the test.
class PrivateBus {
 public:
  PrivateBus()
      : m_daemon({"dbus-daemon", "--session", "--nofork", "--print-address=1",
                  "--address=unix:path=" + (m_dir / "bus").string()},
                 vexlo::testing::ChildProcess::Capture::Stdout) {
    if (auto line = m_daemon.readLine()) m_address = *line;
  }
  [[nodiscard]] const std::string& address() const { return m_address; }

 private:
  vexlo::testing::TempDir m_dir;
  vexlo::testing::ChildProcess m_daemon;
  std::string m_address;
};

TEST(LinuxPowerManager, HoldsBothLogindInhibitorsUntilDestroyed) {
  PrivateBus bus;
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
  MockLogind logind(bus.address(), {});
  ASSERT_TRUE(logind.ready());
  SystemBusOverride systemBus(bus.address());

  FakePrograms runner;
  auto power = std::make_unique<LinuxPowerManager>(runner, base::fixedEnv({}));
  std::atomic<bool> active{false};
  std::ostringstream out;
  std::ostringstream err;
  power::preventSleep(power.get(), active, out, err);

  EXPECT_TRUE(active.load());
  EXPECT_EQ(err.str(), "");
  const auto requests = logind.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].what, "idle:sleep");
  EXPECT_EQ(requests[0].why, power::kIdleSleepReason);
  EXPECT_EQ(requests[1].what, "sleep");
  EXPECT_EQ(requests[1].why, power::kSystemSleepReason);
  for (const auto& r : requests) {
    EXPECT_EQ(r.who, "vexlo");
    EXPECT_EQ(r.mode, "block");
    EXPECT_FALSE(MockLogind::released(r)) << r.what;
  }
  // The printed ids are the descriptors we hold; programs we start must not
  // inherit them, or an inhibitor would outlive the host.
  std::istringstream lines(out.str());
  std::string line;
  int printed = 0;
  while (std::getline(lines, line)) {
    const auto at = line.find("assertion_id=");
    ASSERT_NE(at, std::string::npos) << line;
    const int fd = std::stoi(line.substr(at + 13));
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << line;
    ++printed;
  }
  EXPECT_EQ(printed, 2);

  power.reset();
  for (const auto& r : requests) EXPECT_TRUE(MockLogind::waitReleased(r)) << r.what;
}

TEST(LinuxPowerManager, ARefusedSystemHoldLeavesTheStatusTrue) {
  PrivateBus bus;
  ASSERT_FALSE(bus.address().empty());
  MockLogind logind(bus.address(), {"sleep"});
  ASSERT_TRUE(logind.ready());
  SystemBusOverride systemBus(bus.address());

  FakePrograms runner;
  LinuxPowerManager power(runner, base::fixedEnv({}));
  std::atomic<bool> active{false};
  std::ostringstream out;
  std::ostringstream err;
  power::preventSleep(&power, active, out, err);
  EXPECT_TRUE(active.load());
  EXPECT_EQ(err.str(),
            "[Power] System sleep assertion not available (expected on battery): logind refused the inhibitor: "
            "org.freedesktop.DBus.Error.AccessDenied: Permission denied\n");
}

TEST(LinuxPowerManager, WithoutLogindTheRefusalIsPrintedAndStatusStaysFalse) {
  PrivateBus bus;  // a bus on which nobody owns org.freedesktop.login1
  ASSERT_FALSE(bus.address().empty());
  vexlo::testing::TempDir nowhere;
  struct Case {
    const char* name;
    std::string address;
    const char* expectedCause;
  };
  const Case cases[] = {
      {"bus without logind", bus.address(), "org.freedesktop.DBus.Error.ServiceUnknown"},
      {"no system bus", "unix:path=" + (nowhere / "missing-socket").string(), "No such file or directory"},
  };
  for (const auto& c : cases) {
    SystemBusOverride systemBus(c.address);
    FakePrograms runner;
    LinuxPowerManager power(runner, base::fixedEnv({}));
    std::atomic<bool> active{false};
    std::ostringstream out;
    std::ostringstream err;
    power::preventSleep(&power, active, out, err);
    EXPECT_FALSE(active.load()) << c.name;
    EXPECT_EQ(out.str(), "") << c.name;
    const std::string text = err.str();
    EXPECT_EQ(text.rfind("[Power] Failed to create idle sleep assertion: ", 0), 0u) << text;
    EXPECT_NE(text.find(c.expectedCause), std::string::npos) << c.name << ": " << text;
    EXPECT_NE(text.find("[Power] System sleep assertion not available (expected on battery): "), std::string::npos);
  }
}

// The whole start-up path as the shell runs it, on a machine without logind.
TEST(LinuxPowerManager, StartupWithoutLogindAnswersFalseWithoutCrashing) {
  vexlo::testing::TempDir nowhere;
  SystemBusOverride systemBus("unix:path=" + (nowhere / "missing-socket").string());
  auto platform = makePlatform();
  ::testing::internal::CaptureStderr();
  power::preventSleep(platform->power.get());
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[Power] Failed to create idle sleep assertion: "), std::string::npos) << err;

  core::AppContext context{platform->appDataDir, platform.get()};
  const core::CommandTable table = core::buildCommandTable(context);
  EXPECT_EQ(*vexlo::testing::callCommand(table, "get_sleep_status"), (Json{{"active", false}}));
}

TEST(LinuxPowerManager, EnergySettingsPreferTheRunningDesktopsProgram) {
  struct Case {
    const char* name;
    std::string desktop;
    std::vector<std::string> installed;
    std::vector<std::string> launched;  // empty: expect failure
  };
  const Case cases[] = {
      {"gnome", "ubuntu:GNOME", {"systemsettings", "gnome-control-center"}, {"gnome-control-center", "power"}},
      {"kde", "KDE", {"gnome-control-center", "systemsettings"}, {"systemsettings", "kcm_powerdevilprofilesconfig"}},
      {"unknown desktop, xfce tool present", "i3", {"xfce4-power-manager-settings"}, {"xfce4-power-manager-settings"}},
      {"nothing installed", "GNOME", {}, {}},
  };
  for (const auto& c : cases) {
    FakePrograms runner;
    runner.installed = c.installed;
    LinuxPowerManager power(runner, base::fixedEnv({{"XDG_CURRENT_DESKTOP", c.desktop}}));
    auto opened = power.openEnergySettings();
    if (c.launched.empty()) {
      ASSERT_FALSE(opened) << c.name;
      EXPECT_EQ(
          opened.error().rfind("no desktop power settings program could be started (tried gnome-control-center, ", 0),
          0u)
          << opened.error();
      EXPECT_TRUE(opened.error().ends_with("): No such file or directory")) << opened.error();
      continue;
    }
    ASSERT_TRUE(opened) << c.name << ": " << opened.error();
    EXPECT_EQ(runner.calls.back(), c.launched) << c.name;
  }
}

}  // namespace
}  // namespace vexlo::platform
