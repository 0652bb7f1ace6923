#include "runner/claude_command_line.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace vexlo::runner {
namespace {

namespace fs = std::filesystem;

using Args = std::vector<std::string>;

TEST(ClaudeCommandLine, OptionalFlagsOnlyWhenGivenAndThePromptLast) {
  const Args base = {"--print", "--verbose", "--output-format", "stream-json"};
  auto with = [&](Args extra) {
    Args a = base;
    a.insert(a.end(), extra.begin(), extra.end());
    return a;
  };
  struct Case {
    const char* name;
    RunRequest request;
    Args args;
  };
  RunRequest all;
  all.prompt = "--looks like a flag";
  all.model = "opus";
  all.maxTurns = 4294967295u;
  all.systemPrompt = "be brief";
  all.permissionMode = approval::PermissionMode::ApproveAll;
  all.sessionId = "5b1e3c9a-7f2d-4e8b-a6c1-0d9f8e7a6b5c";
  all.apiKey = "sk-ignored-here";
  RunRequest empties;
  empties.prompt = "";
  RunRequest dashInside;
  dashInside.prompt = "fix -v flag";
  // An asking run: its prompt tool stands where the skip flag would, and a
  // list-taking option never stands right before the prompt.
  RunRequest asking;
  asking.prompt = "go";
  asking.sessionId = "0b9c5e2a-1f3d-4e6a-8b7c-9d0e1f2a3b4c";
  asking.permissionMode = approval::PermissionMode::Ask;
  asking.permissionArgs = approval::askArgs("/run/x/run-1.json", "mcp__vexloab__approve");
  RunRequest readOnly;
  readOnly.prompt = "look";
  readOnly.permissionMode = approval::PermissionMode::ReadOnly;
  readOnly.permissionArgs = approval::readOnlyArgs();
  const std::vector<Case> cases = {
      {"empty options add nothing, an empty prompt is still passed", empties, with({""})},
      {"everything, in the fixed order", all,
       with({"--model", "opus", "--max-turns", "4294967295", "--system-prompt", "be brief",
             "--dangerously-skip-permissions", "--resume", "5b1e3c9a-7f2d-4e8b-a6c1-0d9f8e7a6b5c", "--",
             "--looks like a flag"})},
      {"a prompt that is not an option needs no end marker", dashInside, with({"fix -v flag"})},
      {"asking: the MCP config and prompt tool, no skip flag", asking,
       with({"--mcp-config", "/run/x/run-1.json", "--permission-prompt-tool", "mcp__vexloab__approve",
             "--permission-mode", "manual", "--resume", "0b9c5e2a-1f3d-4e6a-8b7c-9d0e1f2a3b4c", "go"})},
      {"read only: Claude Code's own restrictions, nothing asks", readOnly,
       with({"--tools", "Read,Glob,Grep,LS,TodoWrite", "--allowedTools", "Read,Glob,Grep,LS,TodoWrite",
             "--disallowedTools", "Bash,Edit,MultiEdit,Write,NotebookEdit,WebFetch,PowerShell,KillShell,Task",
             "--permission-prompts", "none", "look"})},
  };
  for (const auto& c : cases) EXPECT_EQ(buildClaudeArgs(c.request), c.args) << c.name;
}

// The session id comes from a cloud document: only the UUID form reaches
// the command line after "--resume"; anything else starts a new session.
TEST(ClaudeCommandLine, ResumesOnlyASessionIdShapedLikeOne) {
  const std::pair<const char*, bool> cases[] = {
      {"5b1e3c9a-7f2d-4e8b-a6c1-0d9f8e7a6b5c", true},
      {"5B1E3C9A-7F2D-4E8B-A6C1-0D9F8E7A6B5C", true},
      {"--mcp-config=/tmp/evil.json", false},
      {"-p", false},
      {"5b1e3c9a-7f2d-4e8b-a6c1-0d9f8e7a6b5c --dangerously-skip-permissions", false},
      {"5b1e3c9a-7f2d-4e8b-a6c1-0d9f8e7a6b5", false},
      {"5b1e3c9a-7f2d-4e8b-a6c1-0d9f8e7a6b5g", false},
      {"5b1e3c9a7f2d-4e8b-a6c1-0d9f8e7a6b5c-", false},
      {"sess-1", false},
  };
  for (const auto& [id, resumed] : cases) {
    RunRequest request;
    request.prompt = "go on";
    request.sessionId = id;
    const auto args = buildClaudeArgs(request);
    const std::vector<std::string> expectedTail =
        resumed ? std::vector<std::string>{"--resume", id, "go on"} : std::vector<std::string>{"go on"};
    EXPECT_EQ(std::vector<std::string>(args.begin() + 4, args.end()), expectedTail) << id;
  }
}

class NodeBinDir : public ::testing::Test {
 protected:
  void SetUp() override {
    m_home = fs::temp_directory_path() / ("vexlo-node-" + std::to_string(::getpid()));
    fs::create_directories(m_home);
  }
  void TearDown() override { fs::remove_all(m_home); }
  fs::path versions() const { return m_home / ".nvm/versions/node"; }
  fs::path m_home;
};

TEST_F(NodeBinDir, PicksTheLastFolderInByteOrderNotVersionOrder) {
  fs::create_directories(versions() / "v18.20.0");
  fs::create_directories(versions() / "v9.11.2");
  std::ofstream(versions() / "v99-not-a-dir") << "x";
  const auto bin = findNodeBinDir(m_home.string());
  ASSERT_TRUE(bin.has_value());
  EXPECT_EQ(*bin, (versions() / "v9.11.2").string() + "/bin");
  EXPECT_EQ(buildSearchPath(m_home.string(), bin),
            m_home.string() + "/.local/bin:" + *bin +
                ":/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin:/snap/bin");
}

TEST_F(NodeBinDir, NoFolderMeansNoEntryInThePath) {
  EXPECT_EQ(findNodeBinDir(m_home.string()), std::nullopt);
  fs::create_directories(versions());
  std::ofstream(versions() / "file") << "x";
  EXPECT_EQ(findNodeBinDir(m_home.string()), std::nullopt);
  EXPECT_EQ(buildSearchPath("/h", std::nullopt),
            "/h/.local/bin:/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin:/snap/bin");
}

}  // namespace
}  // namespace vexlo::runner
