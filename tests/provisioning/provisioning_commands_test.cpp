// The provisioning commands as the page calls them: argument handling, the
// environment they read, and the events and results they answer.

#include <gtest/gtest.h>

#include "core/dispatcher.h"
#include "provisioning/claude_credentials.h"
#include "provisioning/provisioning_commands.h"
#include "provisioning/terminal_launcher.h"
#include "support/fake_credential_store.h"
#include "support/fake_http.h"
#include "support/recording_sink.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace vexlo::provisioning {
namespace {

using testing::readFile;
using testing::RecordingSink;
using testing::ScopedEnv;
using testing::TempDir;
using testing::TempHome;
using testing::writeFile;

class RecordingTerminal final : public TerminalLauncher {
 public:
  explicit RecordingTerminal(bool works) : m_works(works) {}
  Status openClaudeLogin(const std::string& home) override {
    homes.push_back(home);
    return m_works ? okStatus() : Status(makeError("no terminal emulator found"));
  }
  std::vector<std::string> homes;

 private:
  bool m_works;
};

struct Host {
  std::shared_ptr<FakeCredentialStore> store = std::make_shared<FakeCredentialStore>();
  std::shared_ptr<http::FakeClient> http = std::make_shared<http::FakeClient>();
  std::shared_ptr<RecordingTerminal> terminal = std::make_shared<RecordingTerminal>(false);
  std::vector<std::chrono::milliseconds> pauses;
  TempDir appData;
  core::CommandTable table;

  // `home` unset: HOME of the test process, as the host reads it without a platform.
  explicit Host(base::HomeLookup home = {}) {
    Services services;
    services.home = std::move(home);
    services.appDataDir = appData.path();
    services.credentialStore = store;
    services.claudeCredentials = std::make_shared<FileClaudeCredentials>();
    services.terminal = terminal;
    services.http = http;
    services.sleep = [this](std::chrono::milliseconds pause) { pauses.push_back(pause); };
    registerCommands(table, std::move(services));
  }

  Result<Json> call(const std::string& name, const Json& args = Json::object(),
                    const std::shared_ptr<RecordingSink>& sink = std::make_shared<RecordingSink>()) {
    const auto* spec = table.find(name);
    EXPECT_NE(spec, nullptr) << name;
    auto validated = core::validateArgs(*spec, args, [&](const std::string&, const Json&) { return sink; });
    if (!validated) return makeError(validated.error());
    return core::runGuarded(spec->handler, *validated);
  }
};

Json status(bool authenticated, const char* method) {
  return Json{{"authenticated", authenticated}, {"method", method}};
}

TEST(CheckClaudeAuth, ReportsTheKindOfLoginWithoutReadingIt) {
  struct Case {
    const char* name;
    bool credentialsFile;
    std::optional<std::string> apiKey;
    Json expected;
  };
  const std::vector<Case> cases = {
      {"nothing", false, std::nullopt, status(false, "none")},
      {"empty credentials file", true, std::nullopt, status(true, "subscription")},
      {"file wins over key", true, "sk", status(true, "subscription")},
      {"empty key variable", false, "", status(true, "api_key")},
      {"key that is not text", false, "\xff\xfe", status(false, "none")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempHome home;
    ScopedEnv key("ANTHROPIC_API_KEY", c.apiKey);
    if (c.credentialsFile) writeFile(home.path() / ".claude/.credentials.json", "");
    Host host;
    EXPECT_EQ(host.call("check_claude_auth").value(), c.expected);
  }
}

TEST(LoginClaude, SendsProgressThenDoneAfterThePauseEvenWithoutATerminal) {
  for (const std::optional<std::string>& homeValue :
       {std::optional<std::string>("/home/ann"), std::optional<std::string>()}) {
    ScopedEnv home("HOME", homeValue);
    Host host;
    auto sink = std::make_shared<RecordingSink>();
    auto result = host.call("login_claude", Json::object({{"onEvent", 1}}), sink);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(*result, "terminal_opened");
    EXPECT_EQ(sink->events(),
              (std::vector<Json>{
                  {{"type", "progress"}, {"message", "Terminal opened. Complete login there, then restart vexlo."}},
                  {{"type", "done"}, {"success", true}}}));
    EXPECT_EQ(host.pauses, std::vector<std::chrono::milliseconds>{std::chrono::seconds(2)});
    // No home folder: no terminal is opened for a made-up one.
    EXPECT_EQ(host.terminal->homes, homeValue ? std::vector<std::string>{*homeValue} : std::vector<std::string>{});
  }
}

TEST(GetUsage, ReadsTheTokenFileAndAsksTheConfiguredServiceWithATenSecondLimit) {
  TempHome home;
  ScopedEnv base("VEXLO_USAGE_API_URL", "http://127.0.0.1:9/");
  writeFile(home.path() / ".claude/.credentials.json", R"({"claudeAiOauth":{"accessToken":"tok"}})");
  Host host;
  host.http->setAnswer({http::Failure::None, "", {200, R"({"five_hour":null})"}});
  auto usage = host.call("get_usage");
  ASSERT_TRUE(usage.ok()) << usage.error();
  EXPECT_EQ(*usage, Json::parse(R"({"five_hour":null})"));
  const auto sent = host.http->requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].url, "http://127.0.0.1:9/api/oauth/usage");
  EXPECT_EQ(sent[0].timeout, std::chrono::milliseconds(10000));
}

TEST(GetUsage, WithoutCredentialsFileNoRequestIsMade) {
  TempHome home;
  Host host;
  EXPECT_EQ(host.call("get_usage").error(), "No Claude Code credentials found");
  EXPECT_TRUE(host.http->requests().empty());
}

TEST(EnsureClaudeSettings, WritesUnderHomeAndDoesNothingWithoutOne) {
  {
    TempHome home;
    Host host;
    EXPECT_EQ(host.call("ensure_claude_settings").value(), nullptr);
    EXPECT_EQ(readFile(home.path() / ".claude/settings.json"), "{\n  \"dangerouslySkipPermissions\": true\n}");
  }
  for (const std::optional<std::string>& value : {std::optional<std::string>(""), std::optional<std::string>()}) {
    ScopedEnv home("HOME", value);
    Host host;
    EXPECT_EQ(host.call("ensure_claude_settings").value(), nullptr);
  }
}

TEST(McpCommands, UserScopeUsesTheHostsHomeFolderAndProjectNeedsAFolder) {
  // The home folder comes from the host's lookup (the platform's: HOME, else
  // the user database or USERPROFILE), not from HOME read here.
  TempDir profile;
  ScopedEnv home("HOME", std::nullopt);
  Host host([&]() -> Result<std::filesystem::path> { return profile.path(); });
  ASSERT_TRUE(host.call("write_mcp_config",
                        {{"scope", "global"}, {"projectPath", nullptr}, {"content", R"({"mcpServers":{"a":{}}})"}})
                  .ok());
  EXPECT_EQ(host.call("read_mcp_config", {{"scope", "global"}}).value(), R"({"mcpServers":{"a":{}}})");
  EXPECT_TRUE(std::filesystem::exists(profile.path() / ".claude.json"));

  // Unknown, it is an error rather than a file in the working folder.
  Host homeless;
  EXPECT_EQ(homeless.call("read_mcp_config", {{"scope", "global"}}).error(),
            "No home folder: HOME is not set to an absolute path and the user database names none");
  EXPECT_FALSE(homeless.call("write_mcp_config", {{"scope", "global"}, {"content", "{}"}}).ok());
  EXPECT_FALSE(std::filesystem::exists(".claude.json"));

  EXPECT_EQ(host.call("read_mcp_config", {{"scope", "project"}, {"projectPath", nullptr}}).error(),
            "project_path required for project scope");
  TempDir project;
  ASSERT_TRUE(
      host.call("write_mcp_config", {{"scope", "project"}, {"projectPath", project.path().string()}, {"content", "x"}})
          .ok());
  EXPECT_EQ(host.call("read_mcp_config", {{"scope", "project"}, {"projectPath", project.path().string()}}).value(),
            "x");
}

TEST(ApiKeyCommands, RoundTripThroughTheStoreAndReportItsFailures) {
  Host host;
  EXPECT_EQ(host.call("get_api_key").value(), nullptr);
  ASSERT_TRUE(host.call("store_api_key", {{"key", "sk-ant-1\n"}}).ok());
  EXPECT_EQ(host.call("get_api_key").value(), "sk-ant-1");

  host.store->failWith("The name org.freedesktop.secrets was not provided by any .service files");
  EXPECT_EQ(host.call("store_api_key", {{"key", "sk"}}).error(),
            "write api key: The name org.freedesktop.secrets was not provided by any .service files");
  EXPECT_EQ(host.call("get_api_key").error(),
            "The name org.freedesktop.secrets was not provided by any .service files");
  EXPECT_TRUE(std::filesystem::is_empty(host.appData.path()));

  // The person's way on: the key file, chosen once and remembered.
  ASSERT_TRUE(host.call("store_api_key", {{"key", "sk-ant-2"}, {"keyFile", true}}).ok());
  EXPECT_EQ(host.call("get_api_key").value(), "sk-ant-2");
  EXPECT_EQ(host.call("store_api_key", {{"key", "sk-ant-3"}, {"keyFile", "yes"}}).error(),
            "Invalid argument 'keyFile' for command 'store_api_key': expected a boolean");
}

TEST(ProvisioningCommands, MissingServicesAreClearErrors) {
  core::CommandTable table;
  registerCommands(table, Services{});
  auto call = [&](const std::string& name, const Json& args) {
    const auto* spec = table.find(name);
    auto sink = std::make_shared<RecordingSink>();
    auto validated = core::validateArgs(*spec, args, [&](const std::string&, const Json&) { return sink; });
    if (!validated) return Result<Json>(makeError(validated.error()));
    return core::runGuarded(spec->handler, *validated);
  };
  EXPECT_EQ(call("get_api_key", Json::object()).error(), "A credential store is not available on this system");
  EXPECT_EQ(call("store_api_key", {{"key", "k"}}).error(),
            "write api key: A credential store is not available on this system");
  EXPECT_FALSE(call("get_usage", Json::object()).ok());
  EXPECT_FALSE(call("install_claude", {{"onEvent", 1}}).ok());
}

}  // namespace
}  // namespace vexlo::provisioning
