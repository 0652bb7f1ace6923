/*
 * Tests LinuxClipboard::filePathText in two ways. The first runs against a real Xvfb server with
 * xclip owning the clipboard, and checks the paths read back for each target. The second uses
 * FakePrograms, which answers by argv, and checks which tool runs for the session and what happens
 * when that tool cannot start.
 */
#include "platform/linux/clipboard_linux.h"

#include <gtest/gtest.h>

#include "base/env.h"
#include "child_process.h"
#include "platform/platform.h"
#include "support/fake_programs.h"
#include "support/temp_dir.h"
#include "system/clipboard_paths.h"

namespace vexlo::platform {
namespace {

using testing::ChildProcess;
using testing::FakePrograms;
using Paths = std::vector<std::string>;

// A real X server and a real clipboard owner (xclip), the way a file manager
// offers copied files.
TEST(LinuxClipboard, ReadsFilesCopiedOnARealX11Clipboard) {
  // With -displayfd 1, Xvfb picks a free display and writes its number on stdout. Stdout is
  // captured so readLine can wait for that number; for example "5" becomes ":5".
  ChildProcess xvfb({"Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "320x240x24"},
                    ChildProcess::Capture::Stdout);
  ASSERT_TRUE(xvfb.running());
  const auto number = xvfb.readLine();
  ASSERT_TRUE(number) << "Xvfb did not report its display";
  const std::string display = ":" + *number;

  struct Case {
    const char* name;
    const char* target;
    std::string content;
    Paths expected;
  };
  const Case cases[] = {
      {"uri list with a folder",
       "text/uri-list",
       "file:///home/me/My%20Pics/\r\nfile:///etc/hosts\r\n",
       {"/home/me/My Pics", "/etc/hosts"}},
      {"gnome copied files", "x-special/gnome-copied-files", "copy\nfile:///home/me/a.txt", {"/home/me/a.txt"}},
      {"only text", "UTF8_STRING", "hello there", {}},
  };
  testing::TempDir dir;
  // The clipboard sees only the DISPLAY given here, not the test process's environment. It starts
  // its tools through the real launcher.
  LinuxClipboard clipboard(systemProcessLauncher(), base::fixedEnv({{"DISPLAY", display}}));
  for (const auto& c : cases) {
    const auto file = dir / "content";
    testing::writeFile(file, c.content);
    // Because it is declared inside the loop, each xclip is stopped and reaped at the end of its
    // case, before the next one takes the clipboard.
    ChildProcess owner(
        {"xclip", "-display", display, "-quiet", "-selection", "clipboard", "-target", c.target, "-in", file.string()},
        ChildProcess::Capture::StdoutAndStderr);
    ASSERT_TRUE(owner.running()) << "xclip missing";
    // It says so once it owns the selection.
    ASSERT_TRUE(owner.readLine()) << c.name << ": xclip did not take the clipboard";
    EXPECT_EQ(system::parsePathLines(clipboard.filePathText()), c.expected) << c.name;
  }
}

TEST(LinuxClipboard, PicksTheSessionsToolAndFallsBackWhenItIsMissing) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    std::vector<std::string> installed;
    std::string expectedText;
    std::vector<std::string> programsRun;
  };
  // The cases expect no program when no display variable is set and wl-paste alone under Wayland.
  // When wl-paste cannot start they expect xclip on the same display, and empty text when nothing
  // starts.
  const Case cases[] = {
      {"no display at all", {}, {"xclip", "wl-paste"}, "", {}},
      {"wayland", {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}}, {"wl-paste", "xclip"}, "/w/a\n", {"wl-paste"}},
      {"wayland without wl-paste uses xwayland",
       {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}},
       {"xclip"},
       "/x/a\n",
       {"wl-paste", "xclip"}},
      {"nothing installed", {{"DISPLAY", ":0"}}, {}, "", {"xclip"}},
  };
  for (const auto& c : cases) {
    FakePrograms runner;
    runner.installed = c.installed;
    // Outputs are given only for installed programs, because an outputs key also makes
    // FakePrograms treat its first word as installed.
    if (std::find(c.installed.begin(), c.installed.end(), "wl-paste") != c.installed.end()) {
      runner.outputs["wl-paste --no-newline --type text/uri-list"] = "file:///w/a";
    }
    if (std::find(c.installed.begin(), c.installed.end(), "xclip") != c.installed.end()) {
      // The empty uri-list answer means the expected "/x/a" can only come from the
      // gnome-copied-files target, so xclip runs twice.
      runner.outputs["xclip -display :0 -selection clipboard -out -target text/uri-list"] = "";
      runner.outputs["xclip -display :0 -selection clipboard -out -target x-special/gnome-copied-files"] =
          "copy\nfile:///x/a";
    }
    LinuxClipboard clipboard(runner, base::fixedEnv(c.env));
    EXPECT_EQ(clipboard.filePathText(), c.expectedText) << c.name;
    // Consecutive calls of one program count once; for example, wl-paste, xclip, xclip becomes
    // {"wl-paste", "xclip"}.
    std::vector<std::string> programs;
    for (const auto& call : runner.calls) {
      if (programs.empty() || programs.back() != call.front()) programs.push_back(call.front());
    }
    EXPECT_EQ(programs, c.programsRun) << c.name;
  }
}

}  // namespace
}  // namespace vexlo::platform
