/*
 * Decodes each stream-json line into page events by its type member: system lines become init,
 * compact or retry events; assistant lines become usage, text and tool_use events; result lines
 * become a usage and a result event; rate-limit lines become a rate_limit event. The helpers read
 * members leniently, so a missing or mistyped member yields null, 0 or a default string instead of
 * an error. The only state kept across lines is the latest result's text and error flag.
 */
#include "runner/stream_decoder.h"

#include <cstdint>
#include <limits>

namespace vexlo::runner {

namespace {

// Null for a non-object or a missing name; the second overload lets decodeAssistant move members
// out of the parsed line.
const Json* member(const Json& object, const char* name) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

Json* member(Json& object, const char* name) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

const std::string* stringMember(const Json& object, const char* name) {
  const Json* value = member(object, name);
  return value != nullptr && value->is_string() ? value->get_ptr<const std::string*>() : nullptr;
}

// Token and turn counts: only a non-negative integer counts; anything else
// (missing, negative, fractional, not a number) is 0.
std::uint64_t countMember(const Json& object, const char* name) {
  const Json* value = member(object, name);
  if (value == nullptr) return 0;
  // is_number_integer is also true for unsigned values, so checking unsigned first keeps counts
  // above INT64_MAX whole; a negative integer becomes 0.
  if (value->is_number_unsigned()) return value->get<std::uint64_t>();
  if (value->is_number_integer()) {
    const auto v = value->get<std::int64_t>();
    return v > 0 ? static_cast<std::uint64_t>(v) : 0;
  }
  return 0;
}

// Clamps at the largest uint64 instead of wrapping: the maximum minus 1, plus 5, gives the
// maximum.
std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

Json usageEvent(std::uint64_t input, std::uint64_t output) {
  return Json{{"type", "usage"}, {"input_tokens", input}, {"output_tokens", output}};
}

// The tool input members the page shows directly, when they are strings.
constexpr const char* kToolFields[] = {"file_path",  "command", "content", "old_string",
                                       "new_string", "pattern", "query"};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

std::string_view trimBlank(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

void StreamDecoder::decodeLine(std::string_view line) {
  if (trimBlank(line).empty()) return;
  // Parsed without exceptions: a line that is not JSON comes back discarded and is dropped, as is
  // a line with no string type or a type not handled below.
  Json doc = Json::parse(line.begin(), line.end(), nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return;
  const std::string* type = stringMember(doc, "type");
  if (type == nullptr) return;
  if (*type == "system") {
    decodeSystem(doc);
  } else if (*type == "assistant") {
    decodeAssistant(doc);
  } else if (*type == "result") {
    decodeResult(doc);
  } else if (*type == "rate_limit_event") {
    decodeRateLimit(doc);
  }
}

void StreamDecoder::decodeSystem(const Json& line) {
  const std::string* subtype = stringMember(line, "subtype");
  if (subtype != nullptr && *subtype == "compact_boundary") {
    send(Json{{"type", "compact"}});
    return;
  }
  if (subtype != nullptr && *subtype == "api_retry") {
    // Claude Code waits for its API and says so: the page shows "Retrying:
    // attempt 3 of 10, next in 20 s" instead of thinking for minutes.
    Json event{{"type", "retry"},
               {"attempt", countMember(line, "attempt")},
               {"maxRetries", countMember(line, "max_retries")},
               {"delayMs", countMember(line, "retry_delay_ms")}};
    // A missing error becomes an empty string, so every retry event has the member.
    const std::string* error = stringMember(line, "error");
    event["error"] = error != nullptr ? *error : std::string();
    // errorStatus is added only for a non-negative integer; a negative or fractional status leaves
    // it out rather than reporting 0.
    if (const Json* status = member(line, "error_status"); status != nullptr && status->is_number_unsigned()) {
      event["errorStatus"] = countMember(line, "error_status");
    }
    send(event);
    return;
  }
  // Any other system line, with or without a subtype, is taken as the session's start: a missing
  // model reads as unknown, a missing session id as empty.
  const std::string* model = stringMember(line, "model");
  const std::string* session = stringMember(line, "session_id");
  send(Json{{"type", "init"},
            {"model", model != nullptr ? *model : std::string("unknown")},
            {"session_id", session != nullptr ? *session : std::string()}});
}

void StreamDecoder::decodeAssistant(Json& line) {
  Json* message = member(line, "message");
  if (message == nullptr) return;

  if (const Json* usage = member(*message, "usage")) {
    const auto input = countMember(*usage, "input_tokens");
    const auto output = countMember(*usage, "output_tokens");
    // A message whose input and output counts are both 0 sends no usage event.
    if (input != 0 || output != 0) send(usageEvent(input, output));
  }

  Json* content = member(*message, "content");
  if (content == nullptr || !content->is_array()) return;
  for (Json& block : *content) {
    const std::string* blockType = stringMember(block, "type");
    if (blockType == nullptr) continue;
    if (*blockType == "text") {
      Json* text = member(block, "text");
      // The text is moved out of the parsed line, which decodeLine drops once decoding ends.
      if (text != nullptr && text->is_string()) send(Json{{"type", "text"}, {"content", std::move(*text)}});
    } else if (*blockType == "tool_use") {
      const std::string* name = stringMember(block, "name");
      Json event{{"type", "tool_use"}, {"tool", name != nullptr ? *name : std::string("unknown")}};
      Json* input = member(block, "input");
      if (input != nullptr) {
        for (const char* field : kToolFields) {
          // The shown members are copied before the whole input is moved into the event, since
          // after the move they could no longer be read.
          if (const std::string* value = stringMember(*input, field)) event[field] = *value;
        }
        event["input"] = std::move(*input);
      } else {
        event["input"] = nullptr;
      }
      send(event);
    }
  }
}

void StreamDecoder::decodeResult(const Json& line) {
  const Json* isError = member(line, "is_error");
  // Each result line overwrites the error flag, so a later result without is_error resets it to
  // false; the text, by contrast, is kept when a later result has none.
  m_resultIsError = isError != nullptr && isError->is_boolean() && isError->get<bool>();
  if (const std::string* result = stringMember(line, "result")) m_resultText = *result;

  const Json* cost = member(line, "total_cost_usd");
  const double costUsd = cost != nullptr && cost->is_number() ? cost->get<double>() : 0.0;
  const auto turns = countMember(line, "num_turns");

  std::uint64_t input = 0;
  std::uint64_t output = 0;
  if (const Json* usage = member(line, "usage")) {
    // Input here adds the cache-read and cache-creation counts to the plain input count: 100, 2000
    // and 300 give 2400.
    input = saturatingAdd(
        saturatingAdd(countMember(*usage, "input_tokens"), countMember(*usage, "cache_read_input_tokens")),
        countMember(*usage, "cache_creation_input_tokens"));
    output = countMember(*usage, "output_tokens");
  }
  if (input != 0 || output != 0) send(usageEvent(input, output));

  // The run's cost and token use, each kind apart, for the end-of-run line.
  const Json* usage = member(line, "usage");
  const Json noUsage = Json::object();
  const Json& counts = usage != nullptr ? *usage : noUsage;
  // cost_usd and totalCostUsd carry the same value, and the per-kind counts are not summed, so
  // inputTokens stays 100 in the example above.
  send(Json{{"type", "result"},
            {"text", m_resultText},
            {"cost_usd", costUsd},
            {"turns", turns},
            {"is_error", m_resultIsError},
            {"totalCostUsd", costUsd},
            {"inputTokens", countMember(counts, "input_tokens")},
            {"outputTokens", countMember(counts, "output_tokens")},
            {"cacheReadTokens", countMember(counts, "cache_read_input_tokens")},
            {"cacheCreationTokens", countMember(counts, "cache_creation_input_tokens")}});
}

void StreamDecoder::decodeRateLimit(const Json& line) {
  const Json* info = member(line, "rate_limit_info");
  if (info == nullptr || !info->is_object()) return;
  const std::string* status = stringMember(*info, "status");
  const std::string* limitType = stringMember(*info, "rateLimitType");
  Json event{{"type", "rate_limit"},
             {"status", status != nullptr ? *status : std::string()},
             {"limitType", limitType != nullptr ? *limitType : std::string()},
             {"resetsAt", countMember(*info, "resetsAt")}};
  if (const Json* utilization = member(*info, "utilization"); utilization != nullptr && utilization->is_number()) {
    event["utilization"] = utilization->get<double>();
  }
  send(event);
}

}  // namespace vexlo::runner
