// The helper's JSON-RPC: the sequence Claude Code sends, and malformed input
// answered with JSON-RPC errors (or nothing, for notifications).
#include <gtest/gtest.h>

#include <sstream>

#include "approval/mcp_approve_server.h"
#include "approval/mcp_protocol.h"

namespace vexlo::approval {
namespace {

// Runs one line through handleMcpLine and fails the test if it yields a forward, since only an
// approve call may do that. It parses the response text, or returns JSON null when there is no
// response, so notification cases compare with is_null.
Json responseOf(const std::string& line) {
  const McpStep step = handleMcpLine(line);
  EXPECT_FALSE(step.forward) << line;
  return step.response ? Json::parse(*step.response) : Json(nullptr);
}

TEST(McpProtocol, AnswersTheSequenceClaudeCodeSends) {
  // server/discover echoes the request id and answers with an empty result object.
  EXPECT_EQ(responseOf(R"({"jsonrpc":"2.0","id":0,"method":"server/discover"})"),
            (Json{{"jsonrpc", "2.0"}, {"id", 0}, {"result", Json::object()}}));
  const Json init = responseOf(
      R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-11-25","capabilities":{}}})");
  // The protocolVersion sent in initialize comes back unchanged in the result.
  EXPECT_EQ(init["result"]["protocolVersion"], "2025-11-25");
  EXPECT_TRUE(init["result"]["capabilities"].contains("tools"));
  // A message without an id is a notification, so handleMcpLine returns no response for it.
  EXPECT_TRUE(responseOf(R"({"jsonrpc":"2.0","method":"notifications/initialized"})").is_null());
  const Json list = responseOf(R"({"jsonrpc":"2.0","id":"two","method":"tools/list"})");
  // A string id is echoed as the same string, not converted to a number.
  EXPECT_EQ(list["id"], "two");
  ASSERT_EQ(list["result"]["tools"].size(), 1u);
  EXPECT_EQ(list["result"]["tools"][0]["name"], "approve");
  EXPECT_EQ(list["result"]["tools"][0]["inputSchema"]["type"], "object");

  // An approve call is not answered here. It becomes a forward that keeps the request id 3, plus
  // the tool name, input and tool_use_id taken from arguments, so the caller can decide and answer
  // later.
  const McpStep call = handleMcpLine(
      R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"approve","arguments":)"
      R"({"tool_name":"Bash","input":{"command":"npm test"},"tool_use_id":"toolu_1"},"_meta":{"claudecode/toolUseId":"toolu_1"}}})");
  ASSERT_TRUE(call.forward);
  EXPECT_FALSE(call.response);
  EXPECT_EQ(call.forward->id, 3);
  EXPECT_EQ(call.forward->call.toolName, "Bash");
  EXPECT_EQ(call.forward->call.input, (Json{{"command", "npm test"}}));
  EXPECT_EQ(call.forward->call.toolUseId, "toolu_1");

  // toolCallResponse wraps the decision as a single text content item whose text is itself JSON.
  // For example, deny("not now") turns into the string {"behavior":"deny","message":"not now"}.
  const Json answer = Json::parse(toolCallResponse(3, Decision::deny("not now")));
  EXPECT_EQ(answer["id"], 3);
  ASSERT_EQ(answer["result"]["content"].size(), 1u);
  EXPECT_EQ(answer["result"]["content"][0]["type"], "text");
  EXPECT_EQ(Json::parse(answer["result"]["content"][0]["text"].get<std::string>()),
            (Json{{"behavior", "deny"}, {"message", "not now"}}));
}

// The id column is null when the request's id cannot be read or is not accepted: an object, a
// fraction or null. Code 0 marks a line that gets no reply at all: a tools/call without an id (a
// notification) and a message carrying a result instead of a method.
TEST(McpProtocol, MalformedInputGetsAJsonRpcErrorNeverAForward) {
  struct Case {
    std::string line;
    Json id;
    int code;  // 0: no response at all
  };
  // The codes are the standard JSON-RPC ones. -32700 is for bytes that do not parse. -32600 is for
  // a non-object or a bad jsonrpc, id or method. -32601 is for an unknown method. -32602 is for
  // tools/call params that are absent, not an object, name a tool other than approve, or lack a
  // string tool_name.
  const std::vector<Case> cases = {
      {"{", nullptr, -32700},
      {"\xff\xfe", nullptr, -32700},
      {"42", nullptr, -32600},
      {"[]", nullptr, -32600},
      {R"({"jsonrpc":"2.0","id":{"a":1},"method":"tools/list"})", nullptr, -32600},
      {R"({"jsonrpc":"2.0","id":1.5,"method":"tools/list"})", nullptr, -32600},
      {R"({"jsonrpc":"2.0","id":null,"method":"tools/list"})", nullptr, -32600},
      {R"({"jsonrpc":"1.0","id":1,"method":"tools/list"})", 1, -32600},
      {R"({"id":1,"method":"tools/list"})", 1, -32600},
      {R"({"jsonrpc":"2.0","id":1,"method":7})", 1, -32600},
      {R"({"jsonrpc":"2.0","id":1})", 1, -32600},
      {R"({"jsonrpc":"2.0","id":1,"method":"resources/list"})", 1, -32601},
      {R"({"jsonrpc":"2.0","id":1,"method":"tools/call"})", 1, -32602},
      {R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":[]})", 1, -32602},
      {R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"other","arguments":{}}})", 1, -32602},
      {R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"approve"}})", 1, -32602},
      {R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"approve","arguments":{"input":{}}}})", 1,
       -32602},
      {R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"approve","arguments":{"tool_name":5}}})", 1,
       -32602},
      {R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":"approve","arguments":{"tool_name":"Bash"}}})",
       nullptr, 0},
      {R"({"jsonrpc":"2.0","id":9,"result":{}})", nullptr, 0},
  };
  for (const auto& c : cases) {
    // responseOf also checks that no malformed line, including the tools/call ones, is ever
    // forwarded.
    const Json response = responseOf(c.line);
    if (c.code == 0) {
      EXPECT_TRUE(response.is_null()) << c.line;
      continue;
    }
    EXPECT_EQ(response["jsonrpc"], "2.0") << c.line;
    EXPECT_EQ(response["id"], c.id) << c.line;
    EXPECT_EQ(response["error"]["code"], c.code) << c.line;
  }
}

// serveMcpApprove reads lines from the stream, passes each approve call to the decider, and writes
// every reply through the callback. The input mixes a blank line, a CRLF line end and a line that
// is not JSON.
TEST(McpApproveServer, ForwardsEachCallAndAnswersItWhileOtherMessagesGoOn) {
  std::istringstream in(
      R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})"
      "\n\n"
      R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"approve","arguments":{"tool_name":"Bash","input":{"command":"ls"}}}})"
      "\r\n"
      R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"approve","arguments":{"tool_name":"Write","input":{"file_path":"x"}}}})"
      "\nnot json\n");
  std::vector<Json> written;
  serveMcpApprove(
      in, [&written](const std::string& line) { written.push_back(Json::parse(line)); },
      [](const ToolCall& call) {
        // Bash is allowed with its input unchanged; any other tool is denied.
        return call.toolName == "Bash" ? Decision::allowWith(call.input) : Decision::deny("no writing");
      });
  // Replies are indexed by id, so the test does not depend on the order in which they were
  // written; the parse error sits under the null id.
  std::map<Json, Json> byId;
  for (const auto& w : written) byId[w["id"]] = w;
  // Four replies are expected: initialize, calls 2 and 3, and the parse error for "not json". The
  // blank line adds nothing.
  ASSERT_EQ(written.size(), 4u);
  EXPECT_EQ(byId[nullptr]["error"]["code"], -32700);
  // allowWith(input) produces behavior "allow" with updatedInput equal to the call's own input.
  EXPECT_EQ(Json::parse(byId[2]["result"]["content"][0]["text"].get<std::string>()),
            (Json{{"behavior", "allow"}, {"updatedInput", {{"command", "ls"}}}}));
  EXPECT_EQ(Json::parse(byId[3]["result"]["content"][0]["text"].get<std::string>())["behavior"], "deny");
}

}  // namespace
}  // namespace vexlo::approval
