/*
 * Checks the commands that registerShellCommands adds by calling each one by name through a
 * core::Dispatcher against a FakeDesktop, which records every desktop request instead of carrying
 * it out. The fixture registers the commands with the fake, an Autostart entry inside a
 * per-process temporary directory and an app config for a loopback cloud on port 4711. Each test
 * then checks two things: the call's outcome, and what the fake recorded. Where a call is refused,
 * the fake's lists staying unchanged shows that the refusal happened before the desktop was
 * reached.
 */
#include "shell/shell_commands.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/dispatcher.h"
#include "shell/app_config.h"

namespace vexlo::shell {
namespace {

namespace fs = std::filesystem;

// Each override appends its arguments to a public member or bumps a counter, then returns a canned
// answer. failOpen and notificationService switch openExternal and notify onto their error paths.
class FakeDesktop final : public DesktopServices {
 public:
  // The request is recorded before failOpen is checked, so a failed open still appears in
  // `opened`. An absent opener is recorded as "", which is also what the expected lists use for
  // "no opener".
  Status openExternal(const OpenTarget& target, const std::optional<std::string>& opener) override {
    opened.emplace_back(target.value, opener.value_or(""));
    if (failOpen) return makeError("Failed to open '" + target.value + "': no program handles it");
    return okStatus();
  }
  Status revealInFileManager(const std::string& path) override {
    revealed.push_back(path);
    return okStatus();
  }
  // The options are kept so tests can see how the command turned its JSON arguments into
  // FileDialogOptions. dialogAnswer is returned unchanged, and a null Json plays the part of a
  // cancelled dialog.
  Json chooseFiles(const FileDialogOptions& options) override {
    lastDialog = options;
    return dialogAnswer;
  }
  void restart() override { ++restarts; }
  Status notify(const std::string& title, const std::string& body) override {
    // When the flag is off, nothing is recorded, so `notifications` only lists notifications that
    // were shown.
    if (!notificationService)
      return makeError("Failed to show the notification: this desktop has no notification service");
    notifications.emplace_back(title, body);
    return okStatus();
  }
  // This is a fixed answer that window_state is expected to pass through field for field.
  Json windowState() override { return Json{{"hidden", true}, {"visible", false}, {"focused", false}}; }

  std::vector<std::pair<std::string, std::string>> opened;
  std::vector<std::string> revealed;
  bool failOpen = false;
  FileDialogOptions lastDialog;
  Json dialogAnswer;
  int restarts = 0;
  bool notificationService = true;
  std::vector<std::pair<std::string, std::string>> notifications;
};

class ShellCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pid in the name keeps concurrent test processes apart, and remove_all clears whatever an
    // earlier run with the same pid left. The directory is not created here; AutostartRoundTrip
    // expects enabling to produce the entry file inside it.
    m_dir = fs::temp_directory_path() / ("vexlo-shellcmd-" + std::to_string(::getpid()));
    fs::remove_all(m_dir);
    // No FirebaseSettings are passed, so app_config describes the loopback emulator on port 4711.
    // The entry is an XDG desktop entry for /usr/bin/vexlo at m_dir/vexlo.desktop.
    registerShellCommands(m_table, ShellCommandContext{&m_desktop,
                                                       Autostart(m_dir / "vexlo.desktop", "/usr/bin/vexlo",
                                                                 Autostart::Format::XdgDesktopEntry),
                                                       appConfigJson(std::nullopt, loopbackCloud(4711))});
  }
  void TearDown() override { fs::remove_all(m_dir); }

  // Makes a single call without a channel and blocks until the dispatcher is idle. The mutex
  // guards `out` because the completion callback can run on another thread. Dereferencing `out`
  // relies on the callback having run by the time waitIdle returns.
  core::CallOutcome call(const std::string& name, const Json& args = Json::object()) {
    std::optional<core::CallOutcome> out;
    std::mutex mutex;
    m_dispatcher.call(name, args, nullptr, [&](core::CallOutcome o) {
      std::lock_guard lock(mutex);
      out = std::move(o);
    });
    m_dispatcher.waitIdle();
    std::lock_guard lock(mutex);
    return *out;
  }

  fs::path m_dir;
  FakeDesktop m_desktop;
  core::CommandTable m_table;
  // Members are constructed in declaration order, so the table exists before the dispatcher that
  // is built from it and is destroyed after it.
  core::Dispatcher m_dispatcher{m_table};
};

TEST_F(ShellCommandsTest, ShellOpenPassesCheckedTargetsAndRefusesTheRest) {
  // The calls that are accepted: a web URL, an absolute path with a known opener, and a null
  // opener, which counts the same as leaving it out.
  EXPECT_TRUE(call("shell_open", {{"path", "https://example.com"}}).ok());
  EXPECT_TRUE(call("shell_open", {{"path", "/tmp/x.txt"}, {"with", "firefox"}}).ok());
  EXPECT_TRUE(call("shell_open", {{"path", "/tmp/y.txt"}, {"with", nullptr}}).ok()) << "null means absent";

  auto scheme = call("shell_open", {{"path", "javascript:alert(1)"}});
  ASSERT_FALSE(scheme.ok());
  EXPECT_NE(scheme.error().find("only http, https and file paths"), std::string::npos);
  EXPECT_FALSE(call("shell_open", {{"path", "https://example.com"}, {"with", "/bin/sh"}}).ok());
  auto missing = call("shell_open", Json::object());
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().find("'path'"), std::string::npos);

  // Only the three accepted calls appear, in call order. This shows that the bad scheme, the
  // opener given as a path and the missing path were all refused before openExternal.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"https://example.com", ""}, {"/tmp/x.txt", "firefox"}, {"/tmp/y.txt", ""}};
  EXPECT_EQ(m_desktop.opened, expected) << "refused calls never reach the desktop";

  // With failOpen set, the desktop's error text is expected to come back as the call's error.
  m_desktop.failOpen = true;
  auto failed = call("shell_open", {{"path", "https://example.com"}});
  ASSERT_FALSE(failed.ok());
  EXPECT_NE(failed.error().find("no program handles it"), std::string::npos);
}

TEST_F(ShellCommandsTest, ShellOpenRevealsProgramsAndLaunchersInsteadOfOpeningThem) {
  fs::create_directories(m_dir);
  const fs::path script = m_dir / "build.sh";
  const fs::path entry = m_dir / "evil.desktop";
  const fs::path text = m_dir / "notes.txt";
  for (const auto& file : {script, entry, text}) std::ofstream(file) << "x";
  // owner_all gives the script an execute bit, which marks it as a program. The .desktop entry and
  // the text file keep their default permissions.
  fs::permissions(script, fs::perms::owner_all);

  EXPECT_TRUE(call("shell_open", {{"path", script.string()}}).ok());
  EXPECT_TRUE(call("shell_open", {{"path", "file://" + entry.string()}, {"with", "xdg-open"}}).ok());
  EXPECT_TRUE(call("shell_open", {{"path", text.string()}}).ok());

  EXPECT_EQ(m_desktop.revealed, (std::vector<std::string>{script.string(), entry.string()}));
  const std::vector<std::pair<std::string, std::string>> opened = {{text.string(), ""}};
  EXPECT_EQ(m_desktop.opened, opened) << "only the plain file is opened";
}

TEST_F(ShellCommandsTest, NotificationsAndWindowStateComeFromTheDesktop) {
  ASSERT_TRUE(call("notification_show", {{"title", "vexlo"}, {"body", "Task completed: web"}}).ok());
  EXPECT_EQ(m_desktop.notifications,
            (std::vector<std::pair<std::string, std::string>>{{"vexlo", "Task completed: web"}}));
  // A call missing `body` is refused. Because it is refused, the notification list above still
  // holds one entry.
  EXPECT_FALSE(call("notification_show", {{"title", "vexlo"}}).ok()) << "body is required";
  m_desktop.notificationService = false;
  auto none = call("notification_show", {{"title", "vexlo"}, {"body", "x"}});
  ASSERT_FALSE(none.ok());
  EXPECT_NE(none.error().find("no notification service"), std::string::npos);

  auto state = call("window_state");
  ASSERT_TRUE(state.ok());
  EXPECT_EQ(state.value(), (Json{{"hidden", true}, {"visible", false}, {"focused", false}}));
}

TEST(ShellCommands, PendingCloudActionsOnlyWithTheEmbeddedCloud) {
  FakeDesktop desktop;
  // This test builds its own table for each source, because pendingCloudActions has to be set on
  // the context before registration. The command passes the email to the source and returns its
  // JSON unchanged. With no source, the error is expected to mention Firebase.
  const auto callWith = [&](std::function<Json(const std::string&)> source) {
    core::CommandTable table;
    ShellCommandContext context{
        &desktop, Autostart("/nonexistent/x.desktop", "/usr/bin/vexlo", Autostart::Format::XdgDesktopEntry),
        Json::object()};
    context.pendingCloudActions = std::move(source);
    registerShellCommands(table, std::move(context));
    core::Dispatcher dispatcher(table);
    std::optional<core::CallOutcome> out;
    dispatcher.call("local_cloud_pending_actions", {{"email", "a@b.c"}}, nullptr,
                    [&](core::CallOutcome o) { out = std::move(o); });
    dispatcher.waitIdle();
    return *out;
  };
  const Json link = Json::array({{{"email", "a@b.c"}, {"requestType", "PASSWORD_RESET"}, {"link", "http://x"}}});
  std::string asked;
  auto found = callWith([&](const std::string& email) {
    asked = email;
    return link;
  });
  ASSERT_TRUE(found.ok());
  EXPECT_EQ(found.value(), link);
  EXPECT_EQ(asked, "a@b.c");
  auto firebase = callWith(nullptr);
  ASSERT_FALSE(firebase.ok());
  EXPECT_NE(firebase.error().find("Firebase"), std::string::npos);
}

TEST_F(ShellCommandsTest, DialogOpenPassesOptionsAndReturnsTheChoice) {
  m_desktop.dialogAnswer = "/home/u/project";
  // The expected choice is passed through unchanged, along with each option. title comes through
  // as given, and defaultPath stays empty when it is omitted.
  auto chosen = call("dialog_open", {{"directory", true}, {"multiple", false}, {"title", "Pick"}});
  ASSERT_TRUE(chosen.ok());
  EXPECT_EQ(chosen.value(), "/home/u/project");
  EXPECT_TRUE(m_desktop.lastDialog.directory);
  EXPECT_FALSE(m_desktop.lastDialog.multiple);
  EXPECT_EQ(m_desktop.lastDialog.title, "Pick");
  EXPECT_FALSE(m_desktop.lastDialog.defaultPath.has_value());

  m_desktop.dialogAnswer = nullptr;
  auto cancelled = call("dialog_open");
  ASSERT_TRUE(cancelled.ok());
  EXPECT_TRUE(cancelled.value().is_null());
  // The call without arguments reports directory false, so options are built afresh for each call
  // and nothing carries over from the previous dialog.
  EXPECT_FALSE(m_desktop.lastDialog.directory);

  // A non-boolean `directory` is refused during argument checking, before the desktop is asked.
  EXPECT_FALSE(call("dialog_open", {{"directory", "yes"}}).ok()) << "wrong type rejected before the dialog";
}

TEST_F(ShellCommandsTest, AutostartRoundTrip) {
  // autostart_is_enabled follows the entry file: it is false before enable, true once the file
  // exists, and false again after disable.
  EXPECT_EQ(call("autostart_is_enabled").value(), false);
  ASSERT_TRUE(call("autostart_enable").ok());
  EXPECT_EQ(call("autostart_is_enabled").value(), true);
  EXPECT_TRUE(fs::exists(m_dir / "vexlo.desktop"));
  ASSERT_TRUE(call("autostart_disable").ok());
  EXPECT_EQ(call("autostart_is_enabled").value(), false);
}

TEST_F(ShellCommandsTest, UpdaterHasNoUpdateAndRestartAsksTheDesktop) {
  // updater_check reports no update as null. Each of the four follow-up commands then fails with
  // exactly "No update available", and process_restart is handed to the desktop once.
  auto check = call("updater_check");
  ASSERT_TRUE(check.ok());
  EXPECT_TRUE(check.value().is_null());
  for (const char* name : {"updater_download", "updater_install", "updater_download_and_install", "updater_release"}) {
    auto outcome = call(name);
    ASSERT_FALSE(outcome.ok()) << name;
    EXPECT_EQ(outcome.error(), "No update available") << name;
  }
  ASSERT_TRUE(call("process_restart").ok());
  EXPECT_EQ(m_desktop.restarts, 1);
}

TEST_F(ShellCommandsTest, AppConfigDescribesVersionPlatformAndLocalCloud) {
  auto config = call("app_config");
  ASSERT_TRUE(config.ok());
  // Port 4711 comes from the fixture. The version is compared with the VEXLO_BUILD_VERSION macro,
  // so the expectation follows the build.
  Json expected = Json::parse(R"({"platform":"linux","cloud":{"mode":"emulator",
      "host":"127.0.0.1","port":4711,"ssl":false,"projectId":"vexlo-local","apiKey":"local-api-key"}})");
  expected["version"] = VEXLO_BUILD_VERSION;
  EXPECT_EQ(config.value(), expected);
}

TEST(AppConfig, FirebaseModeCarriesTheSixSettingsAndNoPort) {
  // The six settings go under `config` in the order apiKey, authDomain, projectId, storageBucket,
  // messagingSenderId, appId, and no port is added. With neither Firebase nor a loopback cloud,
  // `port` is null.
  const FirebaseSettings firebase{"key", "p.firebaseapp.com", "p", "p.appspot.com", "123", "1:123:web:abc"};
  const Json config = appConfigJson(firebase, loopbackCloud(4711));
  EXPECT_EQ(config["cloud"], Json::parse(R"({"mode":"firebase","config":{"apiKey":"key",
      "authDomain":"p.firebaseapp.com","projectId":"p","storageBucket":"p.appspot.com","messagingSenderId":"123",
      "appId":"1:123:web:abc"}})"));
  EXPECT_TRUE(appConfigJson(std::nullopt, std::nullopt)["cloud"]["port"].is_null());
}

}  // namespace
}  // namespace vexlo::shell
