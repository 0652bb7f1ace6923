/*
 * Turns one line of JSON-RPC input into an McpStep, which holds either a line to answer now, a
 * tool call to forward, or nothing. It checks the bytes, then the envelope (id, method, version),
 * then dispatches on the method name. Only a valid `tools/call` of kToolName leads to a forward.
 * The answer to a forwarded call is built later by toolCallResponse from the desktop's Decision,
 * using the same result envelope as every other answer.
 */
#include "approval/mcp_protocol.h"

#include "base/utf8.h"

namespace vexlo::approval {

namespace {

constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;

// This produces compact output with no ASCII escaping. Invalid UTF-8 in any string is replaced
// rather than thrown on, so building a response can never raise.
std::string dumpSafe(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string errorResponse(const Json& id, int code, const std::string& message) {
  return dumpSafe(Json{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

std::string resultResponse(const Json& id, Json result) {
  return dumpSafe(Json{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

// JSON-RPC ids are strings or integers (null only in errors about the id).
bool validId(const Json& id) { return id.is_string() || id.is_number_integer(); }

// The schema marks `input` as required, but toolCall itself rejects only a missing or empty
// `tool_name`.
Json toolList() {
  return Json{{"tools", Json::array({{{"name", kToolName},
                                      {"description",
                                       "Asks the user on the desktop or phone whether a tool may run, and answers with "
                                       "their decision."},
                                      {"inputSchema",
                                       {{"type", "object"},
                                        {"properties",
                                         {{"tool_name", {{"type", "string"}}},
                                          {"input", {{"type", "object"}}},
                                          {"tool_use_id", {{"type", "string"}}}}},
                                        {"required", Json::array({"tool_name", "input"})}}}}})}};
}

// A step that carries only an immediate answer and nothing to forward.
McpStep respond(std::string line) {
  McpStep step;
  step.response = std::move(line);
  return step;
}

// Each check answers with Invalid Params and forwards nothing. Only a call that names our tool and
// carries a non-empty `tool_name` string in an `arguments` object becomes a ForwardedCall.
McpStep toolCall(const Json& id, const Json& params) {
  if (!params.is_object()) return respond(errorResponse(id, kInvalidParams, "params must be an object"));
  auto name = params.find("name");
  if (name == params.end() || !name->is_string() || name->get_ref<const std::string&>() != kToolName) {
    return respond(errorResponse(id, kInvalidParams, "Unknown tool"));
  }
  auto args = params.find("arguments");
  if (args == params.end() || !args->is_object()) {
    return respond(errorResponse(id, kInvalidParams, "arguments must be an object"));
  }
  auto tool = args->find("tool_name");
  if (tool == args->end() || !tool->is_string() || tool->get_ref<const std::string&>().empty()) {
    return respond(errorResponse(id, kInvalidParams, "tool_name must be a text"));
  }
  ForwardedCall forwarded;
  forwarded.id = id;
  forwarded.call.toolName = tool->get<std::string>();
  // `input` is copied only when it is an object, and `tool_use_id` only when it is a string; any
  // other value is ignored rather than refused.
  if (auto input = args->find("input"); input != args->end() && input->is_object()) forwarded.call.input = *input;
  if (auto use = args->find("tool_use_id"); use != args->end() && use->is_string()) {
    forwarded.call.toolUseId = use->get<std::string>();
  }
  McpStep step;
  step.forward = std::move(forwarded);
  return step;
}

}  // namespace

McpStep handleMcpLine(std::string_view line) {
  // The UTF-8 check comes before parsing, so bad bytes get a Parse error with a null id, just like
  // text that is not JSON.
  if (!base::isValidUtf8(line)) return respond(errorResponse(nullptr, kParseError, "Parse error"));
  Json message = Json::parse(line.begin(), line.end(), nullptr, /*allow_exceptions=*/false);
  if (message.is_discarded()) return respond(errorResponse(nullptr, kParseError, "Parse error"));
  if (!message.is_object()) return respond(errorResponse(nullptr, kInvalidRequest, "Invalid Request"));

  auto idIt = message.find("id");
  // A message with no `id` member is a notification. An `id` that is present but neither a string
  // nor an integer, such as 1.5 or null, is answered with a null id.
  const bool notification = idIt == message.end();
  const Json id = notification || !validId(*idIt) ? Json(nullptr) : *idIt;
  auto method = message.find("method");
  auto version = message.find("jsonrpc");
  if (!notification && !validId(*idIt)) return respond(errorResponse(nullptr, kInvalidRequest, "Invalid Request"));
  if (method == message.end()) {
    // A response to something we never asked, or garbage: nothing to answer.
    if (message.contains("result") || message.contains("error")) return {};
    return notification ? McpStep{} : respond(errorResponse(id, kInvalidRequest, "Invalid Request"));
  }
  // A method that is not a string, or a `jsonrpc` value other than "2.0", is Invalid Request. A
  // notification still gets no answer here.
  if (!method->is_string() || version == message.end() || *version != "2.0") {
    return notification ? McpStep{} : respond(errorResponse(id, kInvalidRequest, "Invalid Request"));
  }
  // Notifications (initialized, cancelled, …) get no answer.
  if (notification) return {};

  const auto& name = method->get_ref<const std::string&>();
  // Missing params become null, so every handler below sees either an object or something it
  // rejects.
  const Json params = message.value("params", Json(nullptr));
  if (name == "server/discover" || name == "ping") return respond(resultResponse(id, Json::object()));
  if (name == "initialize") {
    // Agree to the client's version when it names one; ours otherwise.
    Json protocol = kProtocolVersion;
    if (params.is_object()) {
      auto asked = params.find("protocolVersion");
      // If the client asks for, say, "2024-11-05", that text is echoed back; otherwise
      // kProtocolVersion is used.
      if (asked != params.end() && asked->is_string()) protocol = *asked;
    }
    return respond(resultResponse(id, Json{{"protocolVersion", protocol},
                                           {"capabilities", {{"tools", Json::object()}}},
                                           {"serverInfo", {{"name", "vexlo"}, {"version", "1"}}}}));
  }
  if (name == "tools/list") return respond(resultResponse(id, toolList()));
  if (name == "tools/call") return toolCall(id, params);
  // Any other method that carries an id, such as `resources/list`, gets Method not found.
  return respond(errorResponse(id, kMethodNotFound, "Method not found"));
}

std::string toolCallResponse(const Json& id, const Decision& decision) {
  // The decision travels as one text item in `content`, worded by decisionText.
  return resultResponse(id, Json{{"content", Json::array({{{"type", "text"}, {"text", decisionText(decision)}}})}});
}

}  // namespace vexlo::approval
