// The records on the private socket, both ways: what the helper sends, what
// the desktop answers, and every malformed record refused as a value.
#include <gtest/gtest.h>

#include "approval/approval_record.h"

namespace vexlo::approval {
namespace {

// Each request is encoded to one line and decoded back; the cases cover a non-ASCII path, a
// newline and quote inside content that must be escaped, an MCP-style tool name and an empty
// toolUseId.
TEST(ApprovalRecord, RequestsSurviveTheRoundTrip) {
  const std::vector<ApprovalRequest> cases = {
      {"run1", "secret1", "n1", {"Bash", Json{{"command", "npm test"}}, "toolu_01"}},
      {"run2", "s", "n2", {"Write", Json{{"file_path", "/tmp/見る.txt"}, {"content", "a\nb\"c"}}, ""}},
      {"run3", "s", "n3", {"mcp__github__create_issue", Json::object(), "toolu_02"}},
  };
  for (const auto& request : cases) {
    const std::string line = encodeRequest(request);
    EXPECT_EQ(line.find('\n'), std::string::npos) << "one record is one line";
    auto decoded = decodeRequest(line);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->runId, request.runId);
    EXPECT_EQ(decoded->secret, request.secret);
    EXPECT_EQ(decoded->nonce, request.nonce);
    EXPECT_EQ(decoded->call.toolName, request.call.toolName);
    EXPECT_EQ(decoded->call.input, request.call.input);
    EXPECT_EQ(decoded->call.toolUseId, request.call.toolUseId);
  }
}

// A request needs an object with text run, secret, non-empty nonce and tool name, and an object
// input; the last case wraps kMaxRecordBytes of 'a' in an otherwise valid record, so only its
// length makes it fail.
TEST(ApprovalRecord, MalformedRequestsAreRefused) {
  const std::vector<std::string> cases = {
      "",
      "not json",
      "[1,2]",
      R"({"run":"r","secret":"s","nonce":"n","toolName":"Bash"})",                     // no input
      R"({"run":"r","secret":"s","nonce":"n","toolName":"Bash","input":"rm -rf /"})",  // input not an object
      R"({"secret":"s","nonce":"n","toolName":"Bash","input":{}})",                    // no run
      R"({"run":"r","nonce":"n","toolName":"Bash","input":{}})",                       // no secret
      R"({"run":"r","secret":"s","nonce":"","toolName":"Bash","input":{}})",           // empty nonce
      R"({"run":"r","secret":"s","nonce":"n","toolName":"","input":{}})",              // empty tool
      R"({"run":1,"secret":"s","nonce":"n","toolName":"Bash","input":{}})",            // run not a text
      "{\"run\":\"r\",\"secret\":\"s\",\"nonce\":\"n\",\"toolName\":\"B\",\"input\":{\"x\":\"" +
          std::string(kMaxRecordBytes, 'a') + "\"}}",  // too long
  };
  // Only the first 120 characters name the failing case, keeping the over-long line out of the
  // message.
  for (const auto& line : cases) EXPECT_FALSE(decodeRequest(line)) << line.substr(0, 120);
}

TEST(ApprovalRecord, AnswersSurviveTheRoundTripAndCarryTheirNonce) {
  // A denial with an empty message must come back unchanged, as must an allow with an empty input
  // object.
  const std::vector<Decision> cases = {
      Decision::allowWith(Json{{"command", "npm test"}}),
      Decision::allowWith(Json::object()),
      Decision::deny("No answer within 10 minutes"),
      Decision::deny(""),
  };
  for (const auto& decision : cases) {
    auto decoded = decodeAnswer(encodeAnswer("nonce-1", decision), "nonce-1");
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->allow, decision.allow);
    EXPECT_EQ(decoded->updatedInput, decision.updatedInput);
    EXPECT_EQ(decoded->message, decision.message);
  }
}

TEST(ApprovalRecord, AnswersForAnotherRequestOrMalformedAreRefused) {
  const auto allow = encodeAnswer("nonce-1", Decision::allowWith(Json::object()));
  // decodeAnswer takes the nonce the request was sent with; an answer for any other nonce, or any
  // answer when the expected nonce is empty, is refused.
  EXPECT_FALSE(decodeAnswer(allow, "nonce-2")) << "an answer replayed from another request";
  EXPECT_FALSE(decodeAnswer(allow, "")) << "no request was sent";
  // Besides a matching nonce, an allow needs an object updatedInput, and behavior must be present
  // and be allow or deny.
  const std::vector<std::string> cases = {
      "",
      "null",
      R"({"behavior":"allow","updatedInput":{}})",                    // no nonce
      R"({"nonce":"nonce-1","behavior":"allow"})",                    // allow without an input
      R"({"nonce":"nonce-1","behavior":"allow","updatedInput":[]})",  // input not an object
      R"({"nonce":"nonce-1","behavior":"maybe"})",
      R"({"nonce":"nonce-1"})",
  };
  for (const auto& line : cases) EXPECT_FALSE(decodeAnswer(line, "nonce-1")) << line;
}

TEST(ApprovalRecord, TheTextForClaudeIsTheShapeItReads) {
  // decisionText is the JSON handed back to Claude: an allow carries exactly behavior and
  // updatedInput, a deny exactly behavior and message.
  EXPECT_EQ(Json::parse(decisionText(Decision::allowWith(Json{{"command", "ls"}}))),
            (Json{{"behavior", "allow"}, {"updatedInput", {{"command", "ls"}}}}));
  EXPECT_EQ(Json::parse(decisionText(Decision::deny("no"))), (Json{{"behavior", "deny"}, {"message", "no"}}));
}

}  // namespace
}  // namespace vexlo::approval
