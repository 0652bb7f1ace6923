// `claude login` in a terminal: the home directory is outside input and must
// reach PATH exactly, through AppleScript and shell quoting on macOS and as a
// plain argument elsewhere. The tests run the command lines with bash and a
// stand-in `claude` that reports what it got.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/process.h"
#include "platform/linux/terminal_linux.h"
#include "platform/platform.h"
#include "provisioning/login_command.h"
#include "support/fake_process.h"
#include "support/recording_sink.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace vexlo::provisioning {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

const char* kAwkwardLeaf = "we\"ird $HOME `id` back\\slash 'q' dir";

// A home whose .local/bin holds a `claude` that writes its PATH and
// arguments to `report`.
struct LoginHome {
  TempDir root{kAwkwardLeaf};
  std::filesystem::path report = root.path() / "report.txt";

  LoginHome() {
    const auto claude = root.path() / ".local" / "bin" / "claude";
    writeFile(claude, "#!/bin/sh\nprintf '%s\\n%s\\n' \"$PATH\" \"$*\" > \"$VEXLO_LOGIN_REPORT\"\n");
    std::filesystem::permissions(claude, std::filesystem::perms::owner_all);
  }
  [[nodiscard]] std::string home() const { return root.path().string(); }
  [[nodiscard]] std::string expectedPathPrefix() const {
    return home() + "/.local/bin:" + home() + "/.local/node/bin:/usr/local/bin:";
  }
};

base::ExitStatus runToEnd(base::ProcessSpec spec, const std::filesystem::path& report) {
  spec.setEnv["VEXLO_LOGIN_REPORT"] = report.string();
  auto status =
      base::runAndStreamLines(platform::systemProcessLauncher(), spec, [](base::StreamId, const std::string&) {});
  EXPECT_TRUE(status.ok());
  return status.ok() ? *status : base::ExitStatus::exited(-1);
}

// The string literal after `do script`, as AppleScript reads it.
std::string doScriptArgument(const std::string& script) {
  const std::string marker = "do script \"";
  const auto begin = script.find(marker) + marker.size();
  std::string out;
  for (std::size_t i = begin; i < script.size(); ++i) {
    if (script[i] == '\\' && i + 1 < script.size()) {
      out += script[++i];
    } else if (script[i] == '"') {
      break;
    } else {
      out += script[i];
    }
  }
  return out;
}

TEST(LoginCommand, PlainHomeGivesTheTerminalScriptVerbatim) {
  EXPECT_EQ(loginAppleScript("/Users/ann"),
            "tell application \"Terminal\"\n"
            "  activate\n"
            "  do script \"export PATH=\\\"/Users/ann/.local/bin:/Users/ann/.local/node/bin:/usr/local/bin:$PATH\\\" "
            "&& claude login\"\n"
            "end tell");
}

TEST(LoginCommand, AwkwardHomeReachesPathExactlyOnMacOS) {
  LoginHome home;
  const std::string commandLine = doScriptArgument(loginAppleScript(home.home()));
  EXPECT_EQ(commandLine, loginShellCommand(home.home()));
  base::ProcessSpec spec;
  spec.program = "bash";
  spec.args = {"-c", commandLine};
  EXPECT_TRUE(runToEnd(spec, home.report).success());
  const std::string report = readFile(home.report);
  EXPECT_EQ(report.rfind(home.expectedPathPrefix(), 0), 0u) << report;
  EXPECT_NE(report.find("\nlogin\n"), std::string::npos) << report;
}

TEST(LoginCommand, AwkwardHomeReachesPathExactlyAsAnArgument) {
  LoginHome home;
  const auto args = loginProgramArgs(home.home());
  base::ProcessSpec spec;
  spec.program = args[0];
  spec.args.assign(args.begin() + 1, args.end());
  EXPECT_TRUE(runToEnd(spec, home.report).success());
  const std::string report = readFile(home.report);
  EXPECT_EQ(report.rfind(home.expectedPathPrefix(), 0), 0u) << report;
  EXPECT_NE(report.find("\nlogin\n"), std::string::npos) << report;
}

TEST(LinuxTerminal, OpensTheFirstEmulatorFoundWithItsRunOption) {
  struct Case {
    std::vector<std::string> installed;
    std::string program;
    std::string option;
  };
  const std::vector<Case> cases = {
      {{"xterm", "konsole"}, "/bin/konsole", "-e"},
      {{"xterm", "gnome-terminal", "x-terminal-emulator"}, "/bin/x-terminal-emulator", "-e"},
      {{"xfce4-terminal", "xterm"}, "/bin/xfce4-terminal", "-x"},
      {{"gnome-terminal"}, "/bin/gnome-terminal", "--"},
  };
  for (const auto& c : cases) {
    base::FakeProcessLauncher launcher;
    launcher.push(base::FakeProcessScript{});
    platform::LinuxTerminalLauncher terminal(launcher, [&](const std::string& name) -> std::optional<std::string> {
      for (const auto& present : c.installed) {
        if (present == name) return "/bin/" + name;
      }
      return std::nullopt;
    });
    ASSERT_TRUE(terminal.openClaudeLogin("/home/$x").ok());
    const auto specs = launcher.specs();
    ASSERT_EQ(specs.size(), 1u);
    EXPECT_EQ(specs[0].program, c.program);
    std::vector<std::string> expected = {c.option};
    for (const auto& arg : loginProgramArgs("/home/$x")) expected.push_back(arg);
    EXPECT_EQ(specs[0].args, expected);
    EXPECT_TRUE(specs[0].newSession) << "the terminal outlives neither the host's signals nor its exit";
  }
}

TEST(LinuxTerminal, TriesTheNextEmulatorWhenOneCannotStartAndReportsNone) {
  base::FakeProcessLauncher launcher;
  launcher.push(makeError("Permission denied"));
  launcher.push(base::FakeProcessScript{});
  auto all = [](const std::string& name) -> std::optional<std::string> { return "/bin/" + name; };
  platform::LinuxTerminalLauncher terminal(launcher, all);
  ASSERT_TRUE(terminal.openClaudeLogin("/h").ok());
  ASSERT_EQ(launcher.specs().size(), 2u);
  EXPECT_EQ(launcher.specs()[1].program, "/bin/gnome-terminal");

  platform::LinuxTerminalLauncher none(launcher, [](const std::string&) { return std::nullopt; });
  auto result = none.openClaudeLogin("/h");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "no terminal emulator found");
}

TEST(LinuxTerminal, RealEmulatorRunsLoginWithTheAwkwardHome) {
  LoginHome home;
  TempDir bin;
  const auto xterm = bin.path() / "xterm";
  // Stands in for xterm: `-e PROGRAM ARGS...`.
  writeFile(xterm, "#!/bin/sh\n[ \"$1\" = -e ] || exit 3\nshift\nexec \"$@\"\n");
  std::filesystem::permissions(xterm, std::filesystem::perms::owner_all);
  testing::ScopedEnv report("VEXLO_LOGIN_REPORT", home.report.string());

  platform::LinuxTerminalLauncher terminal(
      platform::systemProcessLauncher(), [&](const std::string& name) -> std::optional<std::string> {
        return name == "xterm" ? std::optional<std::string>(xterm.string()) : std::nullopt;
      });
  ASSERT_TRUE(terminal.openClaudeLogin(home.home()).ok());
  for (int i = 0; i < 200 && readFile(home.report).find('\n') == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  const std::string got = readFile(home.report);
  EXPECT_EQ(got.rfind(home.expectedPathPrefix(), 0), 0u) << got;
}

}  // namespace
}  // namespace vexlo::provisioning
