#pragma once
// The two records that cross the local socket between the `vexlo mcp-approve`
// helper (started by Claude Code) and the running program: one request line
// from the helper, one answer line back. Both sides treat the other's bytes
// as untrusted: a record that does not parse, or lacks a member, is an error
// value, never an exception.

#include <string>
#include <string_view>

#include "base/json.h"
#include "base/result.h"

namespace vexlo::approval {

// What Claude Code asks about: the tool, its input, and its tool-use id.
struct ToolCall {
  std::string toolName;
  Json input = Json::object();
  std::string toolUseId;
};

// The helper's request. `runId` and `secret` say which run asks (the secret
// proves it); `nonce` is fresh per request and must come back in the answer.
struct ApprovalRequest {
  std::string runId;
  std::string secret;
  std::string nonce;
  ToolCall call;
};

// The user's decision, as Claude Code takes it from the prompt tool.
struct Decision {
  bool allow = false;
  Json updatedInput = Json::object();  // allow: the input the tool runs with
  std::string message;                 // deny: what Claude is told

  static Decision allowWith(Json input) { return Decision{true, std::move(input), {}}; }
  static Decision deny(std::string why) { return Decision{false, Json::object(), std::move(why)}; }
};

// Longest record either side reads; a tool input beyond this is refused.
inline constexpr std::size_t kMaxRecordBytes = 1024 * 1024;

std::string encodeRequest(const ApprovalRequest& request);
Result<ApprovalRequest> decodeRequest(std::string_view line);

// The answer to the request that carried `nonce`.
std::string encodeAnswer(const std::string& nonce, const Decision& decision);
// Refuses an answer whose nonce is not `expectedNonce` (an answer to another
// request, or one replayed from an earlier connection).
Result<Decision> decodeAnswer(std::string_view line, const std::string& expectedNonce);

// The text Claude Code reads from the prompt tool:
// {"behavior":"allow","updatedInput":…} or {"behavior":"deny","message":…}.
std::string decisionText(const Decision& decision);

}  // namespace vexlo::approval
