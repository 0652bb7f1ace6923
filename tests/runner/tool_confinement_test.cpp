/*
 * Checks that parseToolConfinement accepts only a non-empty JSON list of known tool names, which
 * it returns without duplicates in first-seen order, and otherwise returns an error naming the
 * problem. It also checks that a confined request builds arguments limited to its tools, and that
 * only read-only permission mode can go with it.
 */
#include "runner/tool_confinement.h"

#include <gtest/gtest.h>

#include "runner/run_permissions.h"

namespace vexlo::runner {
namespace {

TEST(ToolConfinement, AcceptsOnlyAListOfToolsThatDoNotChangeTheComputer) {
  struct Case {
    const char* name;
    Json value;
    std::optional<std::vector<std::string>> tools;  // nullopt: refused
    // Left empty for the cases that must be accepted.
    const char* error = "";
  };
  // A plain but unknown name such as "Bash" or "websearch" is echoed in the error; anything with
  // other characters shows as "(not a tool name)". Any entry that is not a string, or a list that
  // is empty or not a list, gives the same "Invalid tools" message.
  const std::vector<Case> cases = {
      {"the alert bot's pair", Json{"WebSearch", "WebFetch"}, std::vector<std::string>{"WebSearch", "WebFetch"}},
      {"duplicates dropped, order kept", Json{"Read", "Grep", "Read"}, std::vector<std::string>{"Read", "Grep"}},
      {"a tool that writes", Json{"WebSearch", "Bash"}, std::nullopt, "Unknown tool: Bash"},
      {"a permission rule is not a tool name", Json{"Bash(rm -rf *)"}, std::nullopt, "Unknown tool: (not a tool name)"},
      {"names are exact", Json{"websearch"}, std::nullopt, "Unknown tool: websearch"},
      {"a comma list hidden in one name", Json{"WebSearch,Bash"}, std::nullopt, "Unknown tool: (not a tool name)"},
      {"a flag in disguise", Json{"--dangerously-skip-permissions"}, std::nullopt, "Unknown tool: (not a tool name)"},
      {"empty: would read as no confinement", Json::array(), std::nullopt,
       "Invalid tools: expected a list of tool names"},
      {"a single text instead of a list", Json("WebSearch"), std::nullopt,
       "Invalid tools: expected a list of tool names"},
      {"a number in the list", Json{"WebSearch", 3}, std::nullopt, "Invalid tools: expected a list of tool names"},
  };
  for (const auto& c : cases) {
    auto parsed = parseToolConfinement(c.value);
    if (c.tools) {
      ASSERT_TRUE(parsed) << c.name << ": " << parsed.error();
      EXPECT_EQ(*parsed, *c.tools) << c.name;
    } else {
      ASSERT_FALSE(parsed) << c.name;
      EXPECT_EQ(parsed.error(), c.error) << c.name;
    }
  }
}

TEST(ToolConfinement, TheRunGetsOnlyItsToolsNoMcpServersNoPromptsAndNeverTheSkipFlag) {
  RunRequest request;
  request.prompt = "what is new";
  request.tools = {"WebSearch", "WebFetch"};
  auto prepared = preparePermissions(request, nullptr, nullptr);
  ASSERT_TRUE(prepared) << prepared.error();
  // The confined list goes to both --tools and --allowedTools, every other listed tool is
  // disallowed by name, MCP is limited to a strict config, prompts are turned off, and the prompt
  // comes last.
  EXPECT_EQ(buildClaudeArgs(request),
            (std::vector<std::string>{"--print", "--verbose", "--output-format", "stream-json", "--tools",
                                      "WebSearch,WebFetch", "--allowedTools", "WebSearch,WebFetch", "--disallowedTools",
                                      "Read,Glob,Grep,LS,TodoWrite,Bash,Edit,MultiEdit,Write,NotebookEdit,PowerShell,"
                                      "KillShell,Task",
                                      "--strict-mcp-config", "--permission-prompts", "none", "what is new"}));

  // Read-only narrows the same way; approving everything or asking would
  // hand back what the confinement takes away.
  request.permissionMode = approval::PermissionMode::ReadOnly;
  EXPECT_TRUE(preparePermissions(request, nullptr, nullptr));
  // Both modes are refused with the same message.
  for (auto mode : {approval::PermissionMode::ApproveAll, approval::PermissionMode::Ask}) {
    request.permissionMode = mode;
    auto refused = preparePermissions(request, nullptr, nullptr);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "a run confined to tools can only be read-only");
  }
}

}  // namespace
}  // namespace vexlo::runner
