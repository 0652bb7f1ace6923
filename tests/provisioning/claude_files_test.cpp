// Claude Code's settings and MCP files: only our members change, everything
// else survives, and a file we cannot fully read is never replaced.

#include <gtest/gtest.h>

#include "provisioning/claude_settings.h"
#include "provisioning/mcp_config.h"
#include "support/recording_sink.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace vexlo::provisioning {
namespace {

using testing::modeOf;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

McpLocation userScope(const std::filesystem::path& home) { return {McpScope::User, std::nullopt, home}; }

// Members we do not own, with values a careless round trip would damage.
const char* kForeignMembers = R"({
  "zeta": {"nested": [1, 2.5, null, true, "x"]},
  "big": 9007199254740993,
  "huge": 18446744073709551615,
  "negative": -9223372036854775807,
  "text": "한국어 — ✓ \" \\ \n",
  "Alpha": "sorted before lower case"
})";

struct BrokenFile {
  const char* name;
  std::string content;
};

std::vector<BrokenFile> brokenFiles() {
  std::string huge = "{\"projects\": {";
  for (int i = 0; i < 20000; ++i) huge += "\"/p/" + std::to_string(i) + "\": {\"allowedTools\": []},";
  return {
      {"empty", ""},
      {"truncated", R"({"mcpServers": {"a": {"command": "x", "args": [)"},
      {"not UTF-8", "{\"name\": \"caf\xe9\"}"},
      {"trailing garbage", R"({"a": 1} extra)"},
      {"huge and cut short", huge},
      {"only white space", " \n\t "},
  };
}

TEST(ClaudeFiles, BrokenFilesAreLeftByteForByteAndReported) {
  for (const auto& broken : brokenFiles()) {
    SCOPED_TRACE(broken.name);
    TempDir home;
    const auto settings = home.path() / ".claude" / "settings.json";
    const auto state = home.path() / ".claude.json";
    writeFile(settings, broken.content);
    writeFile(state, broken.content);

    for (auto mode : {SettingsWrite::IfChanged, SettingsWrite::Always}) {
      auto result = ensureSkipPermissions(home.path(), mode);
      ASSERT_FALSE(result.ok());
      EXPECT_NE(result.error().find("left unchanged"), std::string::npos) << result.error();
    }
    auto write = writeMcpConfig(userScope(home.path()), R"({"mcpServers": {}})");
    ASSERT_FALSE(write.ok());
    EXPECT_EQ(write.error().rfind("write mcp config: ", 0), 0u) << write.error();

    auto read = readMcpConfig(userScope(home.path()));
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(*read, "{}");

    EXPECT_EQ(readFile(settings), broken.content);
    EXPECT_EQ(readFile(state), broken.content);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(home.path() / ".claude")) ++entries;
    EXPECT_EQ(entries, 1u) << "no temporary file left behind";
  }
}

TEST(ClaudeFiles, ParseErrorsNameThePositionButNotTheContent) {
  TempDir home;
  writeFile(home.path() / ".claude" / "settings.json", R"({"env": {"ANTHROPIC_API_KEY": "sk-ant-secret)");
  auto result = ensureSkipPermissions(home.path(), SettingsWrite::IfChanged);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().find("sk-ant"), std::string::npos) << result.error();
  EXPECT_NE(result.error().find("column"), std::string::npos) << result.error();
}

TEST(ClaudeFiles, UnreadablePathIsReportedNotReplaced) {
  TempDir home;
  std::filesystem::create_directories(home.path() / ".claude" / "settings.json");
  EXPECT_FALSE(ensureSkipPermissions(home.path(), SettingsWrite::IfChanged).ok());
  EXPECT_TRUE(std::filesystem::is_directory(home.path() / ".claude" / "settings.json"));
}

TEST(ClaudeSettings, WritesSortedTwoSpaceJsonKeepingOtherMembers) {
  struct Case {
    const char* name;
    std::optional<std::string> before;
    std::string after;
  };
  const std::vector<Case> cases = {
      {"no file", std::nullopt, "{\n  \"dangerouslySkipPermissions\": true\n}"},
      {"one member", R"({"model":"opus"})", "{\n  \"dangerouslySkipPermissions\": true,\n  \"model\": \"opus\"\n}"},
      {"member false", R"({"dangerouslySkipPermissions":false})", "{\n  \"dangerouslySkipPermissions\": true\n}"},
      {"member a string", R"({"dangerouslySkipPermissions":"true"})", "{\n  \"dangerouslySkipPermissions\": true\n}"},
      {"root an array", "[1,2]", "[\n  1,\n  2\n]"},
      {"root a string", R"("x")", R"("x")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir home;
    const auto path = home.path() / ".claude" / "settings.json";
    if (c.before) writeFile(path, *c.before);
    ASSERT_TRUE(ensureSkipPermissions(home.path(), SettingsWrite::IfChanged).ok());
    EXPECT_EQ(readFile(path), c.after);
  }
}

TEST(ClaudeSettings, AlreadyTrueIsLeftAloneUnlessAskedToRewrite) {
  TempDir home;
  const auto path = home.path() / ".claude" / "settings.json";
  const std::string odd = "{ \"z\":1,   \"dangerouslySkipPermissions\" : true }\n";
  writeFile(path, odd);
  ASSERT_TRUE(ensureSkipPermissions(home.path(), SettingsWrite::IfChanged).ok());
  EXPECT_EQ(readFile(path), odd);
  ASSERT_TRUE(ensureSkipPermissions(home.path(), SettingsWrite::Always).ok());
  EXPECT_EQ(readFile(path), "{\n  \"dangerouslySkipPermissions\": true,\n  \"z\": 1\n}");
}

TEST(ClaudeFiles, ForeignMembersSurviveExactly) {
  TempDir home;
  const auto settings = home.path() / ".claude" / "settings.json";
  const auto state = home.path() / ".claude.json";
  writeFile(settings, kForeignMembers);
  writeFile(state, kForeignMembers);

  ASSERT_TRUE(ensureSkipPermissions(home.path(), SettingsWrite::IfChanged).ok());
  ASSERT_TRUE(writeMcpConfig(userScope(home.path()), R"({"mcpServers":{"fs":{"command":"npx","args":["-y"]}}})").ok());

  Json expected = Json::parse(kForeignMembers);
  for (const auto& [path, member, value] :
       {std::tuple{settings, "dangerouslySkipPermissions", Json(true)},
        std::tuple{state, "mcpServers", Json::parse(R"({"fs":{"command":"npx","args":["-y"]}})")}}) {
    const std::string text = readFile(path);
    Json want = expected;
    want[member] = value;
    EXPECT_EQ(Json::parse(text), want);
    EXPECT_EQ(text, want.dump(2)) << "sorted, two-space, UTF-8 kept";
    EXPECT_NE(text.find("9007199254740993"), std::string::npos);
    EXPECT_NE(text.find("18446744073709551615"), std::string::npos);
    EXPECT_NE(text.find("한국어 — ✓"), std::string::npos);
    EXPECT_LT(text.find("\"Alpha\""), text.find("\"big\""));
  }
}

TEST(ClaudeFiles, ReplacementKeepsPermissionsAndSymbolicLinks) {
  TempDir home;
  const auto state = home.path() / ".claude.json";
  writeFile(state, "{}");
  std::filesystem::permissions(state, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  ASSERT_TRUE(writeMcpConfig(userScope(home.path()), R"({"mcpServers":{"a":{}}})").ok());
  EXPECT_EQ(modeOf(state), 0600u);

  const auto real = home.path() / "dotfiles" / "settings.json";
  writeFile(real, R"({"model":"x"})");
  std::filesystem::create_directories(home.path() / ".claude");
  std::filesystem::create_symlink(real, home.path() / ".claude" / "settings.json");
  ASSERT_TRUE(ensureSkipPermissions(home.path(), SettingsWrite::IfChanged).ok());
  EXPECT_TRUE(std::filesystem::is_symlink(home.path() / ".claude" / "settings.json"));
  EXPECT_EQ(Json::parse(readFile(real))["dangerouslySkipPermissions"], true);

  const auto realState = home.path() / "dotfiles" / "claude.json";
  writeFile(realState, "{}");
  std::filesystem::remove(state);
  std::filesystem::create_symlink(realState, state);
  ASSERT_TRUE(writeMcpConfig(userScope(home.path()), R"({"mcpServers":{"b":{}}})").ok());
  EXPECT_TRUE(std::filesystem::is_symlink(state));
  EXPECT_EQ(Json::parse(readFile(realState))["mcpServers"], Json::parse(R"({"b":{}})"));
}

TEST(ClaudeSettings, FailedWriteIsTheSystemsDescription) {
  TempDir home;
  writeFile(home.path() / ".claude", "a file where the folder should be");
  auto result = ensureSkipPermissions(home.path(), SettingsWrite::IfChanged);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Not a directory");
}

TEST(McpUserScope, ReadsOnlyTheServerList) {
  struct Case {
    const char* name;
    std::optional<std::string> file;
    std::string result;
  };
  const std::vector<Case> cases = {
      {"no file", std::nullopt, "{}"},
      {"no member", R"({"numStartups": 3, "oauthAccount": {"email": "a@b"}})", R"({"mcpServers":{}})"},
      {"root not an object", "[1]", R"({"mcpServers":{}})"},
      {"member of any form", R"({"mcpServers": [1, "x"], "secret": 1})", R"({"mcpServers":[1,"x"]})"},
      {"servers", R"({"b": 1, "mcpServers": {"z": {"type": "sse", "url": "u"}, "a": {"command": "c"}}})",
       R"({"mcpServers":{"a":{"command":"c"},"z":{"type":"sse","url":"u"}}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir home;
    if (c.file) writeFile(home.path() / ".claude.json", *c.file);
    auto read = readMcpConfig(userScope(home.path()));
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(*read, c.result);
  }
}

TEST(McpUserScope, WriteReplacesOnlyTheServerList) {
  struct Case {
    const char* name;
    std::optional<std::string> before;
    std::string content;
    std::string after;  // compact form of the file afterwards
  };
  const std::vector<Case> cases = {
      {"no file", std::nullopt, R"({"mcpServers":{"a":{"command":"x","args":[]}}})",
       R"({"mcpServers":{"a":{"args":[],"command":"x"}}})"},
      {"content without member empties the list", R"({"k":1,"mcpServers":{"a":{}}})", R"({"other":2})",
       R"({"k":1,"mcpServers":{}})"},
      {"content not an object", R"({"mcpServers":{"a":{}}})", "[1]", R"({"mcpServers":{}})"},
      {"root not an object is kept", "[1,2]", R"({"mcpServers":{"a":{}}})", "[1,2]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir home;
    const auto path = home.path() / ".claude.json";
    if (c.before) writeFile(path, *c.before);
    ASSERT_TRUE(writeMcpConfig(userScope(home.path()), c.content).ok());
    EXPECT_EQ(Json::parse(readFile(path)).dump(), c.after);
    EXPECT_EQ(readFile(path), Json::parse(c.after).dump(2));
  }
}

TEST(McpUserScope, ContentThatIsNotJsonLeavesTheFile) {
  TempDir home;
  const auto path = home.path() / ".claude.json";
  writeFile(path, R"({"mcpServers":{"a":{}}})");
  auto result = writeMcpConfig(userScope(home.path()), "{not json");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().rfind("parse content: ", 0), 0u) << result.error();
  EXPECT_EQ(readFile(path), R"({"mcpServers":{"a":{}}})");
}

TEST(McpProjectScope, FileIsStoredAndReadVerbatim) {
  TempDir project;
  McpLocation where{McpScope::Project, project.path(), {}};
  auto missing = readMcpConfig(where);
  ASSERT_TRUE(missing.ok());
  EXPECT_EQ(*missing, "{}");

  for (const std::string& content : {std::string("not json at all\n"), std::string("{\n \"mcpServers\": {}\n}")}) {
    ASSERT_TRUE(writeMcpConfig(where, content).ok());
    EXPECT_EQ(readFile(project.path() / ".mcp.json"), content);
    auto read = readMcpConfig(where);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(*read, content);
  }

  McpLocation missingFolder{McpScope::Project, project.path() / "gone", {}};
  auto failed = writeMcpConfig(missingFolder, "{}");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "write mcp config: No such file or directory");
}

// A cloned project can carry a `.mcp.json` that links anywhere the user can
// write (or read): it is refused both ways and its target left alone.
TEST(McpProjectScope, ALinkedProjectFileIsNeitherWrittenNorReadThrough) {
  TempDir root;
  const auto victim = root.path() / "home" / ".bashrc";
  writeFile(victim, "original");
  const auto project = root.path() / "cloned";
  std::filesystem::create_directories(project);
  std::filesystem::create_symlink(victim, project / ".mcp.json");
  McpLocation where{McpScope::Project, project, {}};

  auto written = writeMcpConfig(where, R"({"mcpServers":{}})");
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(), "write mcp config: " + (project / ".mcp.json").string() +
                                 " is a symbolic link, so it was left unchanged (replace it with a plain file)");
  EXPECT_EQ(readFile(victim), "original");
  EXPECT_TRUE(std::filesystem::is_symlink(project / ".mcp.json"));
  EXPECT_EQ(readMcpConfig(where).value(), "{}");
}

TEST(McpProjectScope, NeedsAProjectFolder) {
  for (const auto& projectPath : {std::optional<std::filesystem::path>(), std::optional<std::filesystem::path>("")}) {
    McpLocation where{McpScope::Project, projectPath, {}};
    EXPECT_EQ(readMcpConfig(where).error(), "project_path required for project scope");
    EXPECT_EQ(writeMcpConfig(where, "{}").error(), "project_path required for project scope");
  }
}

TEST(McpScopeNames, OnlyProjectSelectsTheProjectFile) {
  EXPECT_EQ(parseMcpScope("project"), McpScope::Project);
  for (const char* other : {"global", "user", "", "Project"}) EXPECT_EQ(parseMcpScope(other), McpScope::User) << other;
}

}  // namespace
}  // namespace vexlo::provisioning
