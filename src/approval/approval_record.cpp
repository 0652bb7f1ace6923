/*
 * Encodes and decodes the one-line JSON records exchanged over the socket, and renders the
 * decision text. Every decoder first goes through parseObject, which checks size and shape without
 * exceptions. It then checks each member's type before copying it.
 */
#include "approval/approval_record.h"

namespace vexlo::approval {

namespace {

const std::string* stringAt(const Json& object, const char* name) {
  auto it = object.find(name);
  // Null both for a missing member and for one that is not a string, so callers treat the two
  // alike.
  return it != object.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

// Indent -1 gives compact output with no newlines, as a line-based socket needs; invalid UTF-8 is
// replaced rather than making dump throw.
std::string dumpSafe(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

Result<Json> parseObject(std::string_view line, const char* what) {
  // The size check comes before parsing, so an oversized line is never parsed.
  if (line.size() > kMaxRecordBytes) return makeError(std::string(what) + " is too long");
  // With exceptions off, bad JSON yields a discarded value, which the next line turns into an
  // error.
  Json doc = Json::parse(line.begin(), line.end(), nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_object()) return makeError(std::string(what) + " is not a JSON object");
  return doc;
}

}  // namespace

std::string encodeRequest(const ApprovalRequest& request) {
  return dumpSafe(Json{{"run", request.runId},
                       {"secret", request.secret},
                       {"nonce", request.nonce},
                       {"toolName", request.call.toolName},
                       {"input", request.call.input},
                       {"toolUseId", request.call.toolUseId}});
}

Result<ApprovalRequest> decodeRequest(std::string_view line) {
  auto doc = parseObject(line, "Request");
  if (!doc) return Error{doc.error()};
  ApprovalRequest request;
  const std::string* run = stringAt(*doc, "run");
  const std::string* secret = stringAt(*doc, "secret");
  const std::string* nonce = stringAt(*doc, "nonce");
  const std::string* tool = stringAt(*doc, "toolName");
  // run and secret may be empty here; nonce and toolName may not.
  if (run == nullptr || secret == nullptr || nonce == nullptr || tool == nullptr || nonce->empty() || tool->empty()) {
    return makeError("Request lacks run, secret, nonce or toolName");
  }
  auto input = doc->find("input");
  if (input == doc->end() || !input->is_object()) return makeError("Request input is not an object");
  request.runId = *run;
  request.secret = *secret;
  request.nonce = *nonce;
  request.call.toolName = *tool;
  request.call.input = std::move(*input);
  // toolUseId is optional; a missing or non-string one leaves it empty.
  if (const std::string* toolUse = stringAt(*doc, "toolUseId")) request.call.toolUseId = *toolUse;
  return request;
}

std::string encodeAnswer(const std::string& nonce, const Decision& decision) {
  Json answer{{"nonce", nonce}, {"behavior", decision.allow ? "allow" : "deny"}};
  if (decision.allow) {
    answer["updatedInput"] = decision.updatedInput;
  } else {
    answer["message"] = decision.message;
  }
  return dumpSafe(answer);
}

Result<Decision> decodeAnswer(std::string_view line, const std::string& expectedNonce) {
  auto doc = parseObject(line, "Answer");
  if (!doc) return Error{doc.error()};
  const std::string* nonce = stringAt(*doc, "nonce");
  // Also refused when expectedNonce is empty, so no answer matches a request that was sent without
  // a nonce.
  if (nonce == nullptr || expectedNonce.empty() || *nonce != expectedNonce) {
    return makeError("Answer is not for this request");
  }
  const std::string* behavior = stringAt(*doc, "behavior");
  if (behavior != nullptr && *behavior == "allow") {
    auto input = doc->find("updatedInput");
    // An allow must carry an object as updatedInput.
    if (input == doc->end() || !input->is_object()) return makeError("Answer allows without an input");
    return Decision::allowWith(std::move(*input));
  }
  if (behavior != nullptr && *behavior == "deny") {
    const std::string* message = stringAt(*doc, "message");
    // A deny without a string message still decodes, with an empty message.
    return Decision::deny(message != nullptr ? *message : std::string());
  }
  // A missing or unknown behavior is an error rather than a denial; ApprovalClient::ask turns that
  // error into a denial itself.
  return makeError("Answer has no behavior");
}

std::string decisionText(const Decision& decision) {
  // Unlike encodeAnswer, this text carries no nonce.
  if (decision.allow) return dumpSafe(Json{{"behavior", "allow"}, {"updatedInput", decision.updatedInput}});
  return dumpSafe(Json{{"behavior", "deny"}, {"message", decision.message}});
}

}  // namespace vexlo::approval
