// libFuzzer target for what reaches the approval door from outside: each
// input line goes to the helper's JSON-RPC handler (as Claude Code's stdin)
// and to both socket record decoders. Every line gets a well-formed JSON-RPC
// response or nothing, a forwarded call always has a valid id and a tool
// name, and no decoder throws.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "approval/approval_record.h"
#include "approval/mcp_protocol.h"

namespace {

using vexlo::Json;

void check(bool condition) {
  if (!condition) std::abort();
}

void checkLine(std::string_view line) {
  const auto step = vexlo::approval::handleMcpLine(line);
  check(!(step.response && step.forward));
  if (step.response) {
    const Json response = Json::parse(*step.response);  // throws (and fails) if it is not JSON
    check(response.is_object() && response["jsonrpc"] == "2.0" && response.contains("id"));
    check(response.contains("result") != response.contains("error"));
    if (response.contains("error")) check(response["error"]["code"].is_number_integer());
  }
  if (step.forward) {
    check(step.forward->id.is_string() || step.forward->id.is_number_integer());
    check(!step.forward->call.toolName.empty() && step.forward->call.input.is_object());
    const std::string reply = vexlo::approval::toolCallResponse(
        step.forward->id, vexlo::approval::Decision::allowWith(step.forward->call.input));
    check(Json::parse(reply)["result"]["content"][0]["type"] == "text");
  }
  if (auto request = vexlo::approval::decodeRequest(line)) {
    check(!request->nonce.empty() && request->call.input.is_object());
    auto again = vexlo::approval::decodeRequest(vexlo::approval::encodeRequest(*request));
    check(again.ok() && again->call.input == request->call.input);
  }
  if (auto answer = vexlo::approval::decodeAnswer(line, "n")) check(!answer->allow || answer->updatedInput.is_object());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t begin = 0;
  while (begin <= input.size()) {
    const auto end = input.find('\n', begin);
    checkLine(input.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin));
    if (end == std::string_view::npos) break;
    begin = end + 1;
  }
  return 0;
}
