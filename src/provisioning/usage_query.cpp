/*
 * Reads Claude Code's stored credentials, takes the OAuth access token out of them, sends it as a
 * bearer token to the usage endpoint under apiBase and returns the parsed reply; each failure has
 * its own error text.
 */
#include "provisioning/usage_query.h"

#include "base/text.h"
#include "base/utf8.h"
#include "provisioning/shared_json_file.h"

namespace vexlo::provisioning {
namespace {

Result<std::string> accessToken(const std::string& document) {
  // The Keychain tool prints bytes; a stray invalid byte outside the token
  // should not make the whole document unreadable.
  const std::string text = base::trimAsciiSpace(base::toValidUtf8(document));
  // A document that is empty or only whitespace means no login is stored, and this is reported
  // apart from a parse failure.
  if (text.empty()) return makeError("No Claude Code credentials found");
  Json parsed;
  try {
    parsed = Json::parse(text);
  } catch (const Json::exception& e) {
    // describeJsonError cleans the parse error, so the message never quotes credential text.
    return makeError("Failed to parse credentials: " + describeJsonError(e));
  }
  // Anything but an object holding a claudeAiOauth object with a string accessToken ends in the
  // last error.
  if (parsed.is_object()) {
    auto oauth = parsed.find("claudeAiOauth");
    if (oauth != parsed.end() && oauth->is_object()) {
      auto token = oauth->find("accessToken");
      if (token != oauth->end() && token->is_string()) return token->get<std::string>();
    }
  }
  return makeError("No accessToken found in credentials");
}

// A status with a known phrase reads like "404 Not Found"; otherwise only the digits remain.
std::string statusText(long status) {
  std::string text = std::to_string(status);
  const std::string phrase = http::reasonPhrase(status);
  if (!phrase.empty()) text += " " + phrase;
  return text;
}

}  // namespace

Result<Json> queryUsage(const UsageQuery& query) {
  auto document = query.credentials.readDocument(query.home);
  if (!document) return makeError(document.error());
  auto token = accessToken(*document);
  if (!token) return makeError(token.error());

  http::Request request;
  request.url = query.apiBase + "/api/oauth/usage";
  request.headers = {
      {"Authorization", "Bearer " + *token},
      {"Accept", "application/json"},
      {"anthropic-beta", "oauth-2025-04-20"},
  };
  request.timeout = query.timeout;
  const http::Outcome outcome = query.client.get(request);
  // Only a completed transfer reaches the status check, and setup and transfer failures get
  // different prefixes.
  switch (outcome.failure) {
    case http::Failure::ClientSetup:
      return makeError("HTTP client error: " + outcome.error);
    case http::Failure::Transfer:
      return makeError("API request failed: " + outcome.error);
    case http::Failure::None:
      break;
  }
  const long status = outcome.response.status;
  // Any status outside 200–299, such as 401, is an error.
  if (status < 200 || status > 299) return makeError("API returned status " + statusText(status));
  try {
    return Json::parse(outcome.response.body);
  } catch (const Json::exception& e) {
    return makeError("Failed to parse response: " + describeJsonError(e));
  }
}

}  // namespace vexlo::provisioning
