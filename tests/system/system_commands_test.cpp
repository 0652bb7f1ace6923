#include "system/system_commands.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "base/env.h"
#include "command_call.h"
#include "core/commands.h"
#include "platform/platform.h"
#include "support/temp_dir.h"
#include "system/clipboard.h"
#include "system/privacy_access.h"
#include "system/system_info.h"

namespace vexlo::system {
namespace {

using testing::callCommand;
using testing::readFile;
using testing::TempDir;

class FakeSystemInfo final : public SystemInfo {
 public:
  Result<std::string> name = std::string("host");
  std::filesystem::path tempDir;
  [[nodiscard]] std::string osName() const override { return "linux"; }
  Result<std::string> hostname() override { return name; }
  [[nodiscard]] std::filesystem::path defaultTempDir() const override { return tempDir; }
};

class FakeClipboard final : public Clipboard {
 public:
  std::string text;
  std::string filePathText() override { return text; }
};

class FakePrivacy final : public PrivacyAccess {
 public:
  bool documents = true;
  Status opened = makeError("no such list here");
  bool requestFileAccess() override { return documents; }
  Status openFullDiskAccessSettings() override { return opened; }
};

struct Fixture {
  FakeSystemInfo info;
  FakeClipboard clipboard;
  FakePrivacy privacy;
  core::CommandTable table;
  explicit Fixture(Services s = {}) {
    s.info = &info;
    s.clipboard = &clipboard;
    s.privacy = &privacy;
    registerCommands(table, s);
  }
};

TEST(SystemCommands, SystemInfoReportsTheOsAndATidyHostName) {
  const std::pair<Result<std::string>, std::string> cases[] = {
      {std::string("build-box\n"), "build-box"},
      {std::string("caf\xE9\n"), "caf\xEF\xBF\xBD"},
      {makeError("cannot run"), "unknown"},
  };
  for (const auto& [name, expected] : cases) {
    Fixture f;
    f.info.name = name;
    auto answer = callCommand(f.table, "get_system_info");
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, (Json{{"os", "linux"}, {"hostname", expected}}));
  }
}

TEST(SystemCommands, TheRealPlatformReportsThisMachine) {
  auto platform = platform::makePlatform();
  core::AppContext context{platform->appDataDir, platform.get()};
  const core::CommandTable table = core::buildCommandTable(context);
  auto answer = callCommand(table, "get_system_info");
  ASSERT_TRUE(answer) << answer.error();
  char name[256] = {};
  ::gethostname(name, sizeof name - 1);
  EXPECT_EQ(*answer, (Json{{"os", "linux"}, {"hostname", name}}));
}

TEST(SystemCommands, TempFilesGoToTmpdirOrTheSystemsFolder) {
  TempDir fromEnv;
  TempDir fallback;
  struct Case {
    std::map<std::string, std::string> env;
    std::filesystem::path expectedDir;
  };
  const Case cases[] = {
      {{{"TMPDIR", fromEnv.path().string()}}, fromEnv.path()},
      {{{"TMPDIR", ""}}, fallback.path()},
      {{}, fallback.path()},
  };
  for (const auto& c : cases) {
    Services services;
    services.env = base::fixedEnv(c.env);
    Fixture f(services);
    f.info.tempDir = fallback.path();
    auto answer = callCommand(f.table, "write_temp_file", {{"fileName", "shot.png"}, {"data", {1, 2, 3}}});
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, (c.expectedDir / "shot.png").string());
    EXPECT_EQ(readFile(c.expectedDir / "shot.png"), "\x01\x02\x03");
  }
}

TEST(SystemCommands, FileCommandsAnswerInTheBridgeShapes) {
  TempDir dir;
  testing::writeFile(dir / "a.bin", std::string("\x00\xFF", 2));
  Fixture f;
  const Json args = {{"path", (dir / "a.bin").string()}, {"projectFolder", dir.path().string()}};
  auto bytes = callCommand(f.table, "read_file_bytes", args);
  ASSERT_TRUE(bytes) << bytes.error();
  EXPECT_EQ(bytes->dump(), "[0,255]");
  auto size = callCommand(f.table, "get_file_size", args);
  ASSERT_TRUE(size) << size.error();
  EXPECT_EQ(size->dump(), "2");
}

TEST(SystemCommands, DesktopIdUsesTheApplicationDataFolder) {
  TempDir root;
  Services services;
  services.appDataDir = root / "com.vexlo.desktop";
  Fixture f(services);
  auto id = callCommand(f.table, "get_or_create_desktop_id", {{"fallbackId", "X"}});
  ASSERT_TRUE(id) << id.error();
  EXPECT_EQ(*id, "X");
  EXPECT_EQ(readFile(root / "com.vexlo.desktop" / "desktop-id"), "X");
}

TEST(SystemCommands, ClipboardAndPrivacyGoThroughTheirServices) {
  Fixture f;
  f.clipboard.text = "/home/me/folder/\n/home/me/a.png\n";
  EXPECT_EQ(*callCommand(f.table, "get_clipboard_file_paths"), (Json{"/home/me/folder", "/home/me/a.png"}));
  f.clipboard.text = "";
  EXPECT_EQ(*callCommand(f.table, "get_clipboard_file_paths"), Json::array());

  EXPECT_EQ(*callCommand(f.table, "request_file_access"), Json(true));
  f.privacy.documents = false;
  EXPECT_EQ(*callCommand(f.table, "request_file_access"), Json(false));

  auto refused = callCommand(f.table, "open_fda_settings");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Failed to open FDA settings: no such list here");
  f.privacy.opened = okStatus();
  EXPECT_EQ(*callCommand(f.table, "open_fda_settings"), Json(nullptr));
}

TEST(SystemCommands, MissingServicesAnswerAsASystemWithoutThem) {
  core::CommandTable table;
  registerCommands(table, Services{});
  EXPECT_EQ(*callCommand(table, "get_clipboard_file_paths"), Json::array());
  EXPECT_EQ(*callCommand(table, "request_file_access"), Json(false));
  EXPECT_FALSE(callCommand(table, "open_fda_settings"));
  EXPECT_EQ(callCommand(table, "get_system_info")->at("hostname"), "unknown");
}

}  // namespace
}  // namespace vexlo::system
