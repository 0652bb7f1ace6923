/*
 * Checks Autostart, which writes, detects and removes a start-at-login entry file for an
 * executable in either desktop-entry or launch-agent form. It also checks the helpers that quote
 * the executable path for each form and the lookup of the running program's own path. A fixture
 * gives each test a fresh folder under the temp directory, removed before and after the test.
 */
#include "shell/autostart.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace vexlo::shell {
namespace {

namespace fs = std::filesystem;

class AutostartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps separate test processes from sharing a folder; it is
    // removed first in case an earlier run left it behind.
    m_dir = fs::temp_directory_path() / ("vexlo-autostart-" + std::to_string(::getpid()));
    fs::remove_all(m_dir);
  }
  void TearDown() override { fs::remove_all(m_dir); }

  static std::string read(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path m_dir;
};

TEST_F(AutostartTest, EnableWritesEntryDisableRemovesIt) {
  for (auto format : {Autostart::Format::XdgDesktopEntry, Autostart::Format::LaunchAgent}) {
    // The same entry path is used for both formats; the previous loop pass has already disabled
    // it, so each pass starts with no file.
    const Autostart autostart(m_dir / "autostart" / "vexlo.entry", "/opt/vexlo/bin/vexlo", format);
    EXPECT_FALSE(autostart.isEnabled());
    ASSERT_TRUE(autostart.enable().ok());  // creates the missing folder
    EXPECT_TRUE(autostart.isEnabled());
    EXPECT_EQ(read(autostart.entryFile()), autostart.entryText());
    ASSERT_TRUE(autostart.enable().ok());  // again: replaces, no temp left behind
    // Exactly one file in the folder: the second enable replaced the entry and left no temporary
    // file.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir / "autostart"), fs::directory_iterator()), 1);
    ASSERT_TRUE(autostart.disable().ok());
    EXPECT_FALSE(autostart.isEnabled());
    EXPECT_TRUE(autostart.disable().ok()) << "disabling twice is fine";
  }
}

TEST_F(AutostartTest, DesktopEntryRunsTheExecutableWithoutArguments) {
  const Autostart autostart(m_dir / "vexlo.desktop", "/opt/vexlo/bin/vexlo", Autostart::Format::XdgDesktopEntry);
  const std::string text = autostart.entryText();
  EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0U);
  EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);
  EXPECT_NE(text.find("\nName=vexlo\n"), std::string::npos);
  EXPECT_NE(text.find("\nExec=/opt/vexlo/bin/vexlo\n"), std::string::npos) << text;
}

TEST_F(AutostartTest, LaunchAgentIsNamedAfterTheProductAndEscapesThePath) {
  // The path holds &, < and >, which the plist must escape.
  const Autostart autostart(m_dir / "vexlo.plist", "/Apps/R&D <x>/vexlo", Autostart::Format::LaunchAgent);
  const std::string text = autostart.entryText();
  EXPECT_NE(text.find("<key>Label</key>\n  <string>vexlo</string>"), std::string::npos) << text;
  EXPECT_NE(text.find("<array>\n    <string>/Apps/R&amp;D &lt;x&gt;/vexlo</string>\n  </array>"), std::string::npos)
      << text;
  EXPECT_NE(text.find("<key>RunAtLoad</key>\n  <true/>"), std::string::npos);
}

TEST(DesktopEntryExec, QuotesAndEscapesByTheDesktopEntryRules) {
  const std::pair<const char*, const char*> cases[] = {
      {"/usr/bin/vexlo", "/usr/bin/vexlo"},
      {"/home/a b/vexlo", "\"/home/a b/vexlo\""},
      {"/x/$HOME/`id`/vexlo", "\"/x/\\$HOME/\\`id\\`/vexlo\""},
      {"/x/say \"hi\"/v", "\"/x/say \\\"hi\\\"/v\""},
      {"/x/100%/vexlo", "/x/100%%/vexlo"},
      {"/x/a\\b/v", "\"/x/a\\\\b/v\""},
  };
  for (const auto& [path, exec] : cases) EXPECT_EQ(desktopEntryExec(path), exec) << path;
}

TEST_F(AutostartTest, ExecLineEscapesBackslashesOnceMoreAsAStringValue) {
  const Autostart autostart(m_dir / "vexlo.desktop", "/x/a\\b/v", Autostart::Format::XdgDesktopEntry);
  // Exec quoting gives "/x/a\\b/v"; the string-value rules double each backslash again.
  EXPECT_NE(autostart.entryText().find("\nExec=\"/x/a\\\\\\\\b/v\"\n"), std::string::npos) << autostart.entryText();
}

TEST_F(AutostartTest, FailuresAreReportedNotThrown) {
  fs::create_directories(m_dir);
  std::ofstream(m_dir / "file") << "x";
  // A plain file sits where the entry's folder should be, so writing the entry must fail.
  const Autostart blocked(m_dir / "file" / "vexlo.desktop", "/usr/bin/vexlo", Autostart::Format::XdgDesktopEntry);
  auto status = blocked.enable();
  ASSERT_FALSE(status.ok());
  EXPECT_FALSE(blocked.isEnabled());

  // An empty executable path is refused as well, and nothing counts as enabled afterwards.
  const Autostart unknownPath(m_dir / "vexlo.desktop", "", Autostart::Format::XdgDesktopEntry);
  EXPECT_FALSE(unknownPath.enable().ok());
  EXPECT_FALSE(unknownPath.isEnabled());
}

TEST(CurrentExecutablePath, IsThisTestProgram) {
  const std::string path = currentExecutablePath();
  ASSERT_FALSE(path.empty());
  EXPECT_TRUE(fs::path(path).is_absolute());
  // The name must be the running test binary's own name, showing the path is read from the process
  // itself.
  EXPECT_EQ(fs::path(path).filename(), "shell_logic_tests");
}

}  // namespace
}  // namespace vexlo::shell
