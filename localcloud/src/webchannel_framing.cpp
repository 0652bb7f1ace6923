/*
 * Parses what the client posts on the forward channel and frames what the server writes on the
 * back channel. parseForwardBatch reads a form body for a count, a starting offset, that many
 * numbered message fields and an optional header block. frameArrays wraps id/payload pairs in one
 * JSON array, escapes it to ASCII and prefixes its byte length.
 */
#include "webchannel_framing.h"

#include <algorithm>
#include <cctype>

#include "http_types.h"

namespace vexlo::localcloud {

std::optional<ForwardBatch> parseForwardBatch(const std::string& body) {
  const auto form = parseForm(body);
  ForwardBatch batch;
  auto countIt = form.find("count");
  // A missing count or ofs defaults to zero, so a body with neither is an empty batch at offset 0.
  const std::string countText = countIt == form.end() ? "0" : countIt->second;
  auto ofsIt = form.find("ofs");
  const std::string ofsText = ofsIt == form.end() ? "0" : ofsIt->second;
  auto numeric = [](const std::string& s) {
    // Digits only, and at most 11 of them, so stoll cannot overflow and signs are refused.
    return !s.empty() && s.size() < 12 &&
           std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
  };
  if (!numeric(countText) || !numeric(ofsText)) return std::nullopt;
  const std::int64_t count = std::stoll(countText);
  batch.offset = std::stoll(ofsText);
  // Messages must be req0 through req(count-1) in full. One missing field rejects the whole batch
  // rather than returning part of it.
  for (std::int64_t i = 0; i < count; ++i) {
    auto it = form.find("req" + std::to_string(i) + "___data__");
    if (it == form.end()) return std::nullopt;
    batch.messages.push_back(it->second);
  }
  if (auto h = form.find("headers"); h != form.end()) batch.headers = parseHeaderBlock(h->second);
  return batch;
}

std::map<std::string, std::string> parseHeaderBlock(const std::string& text) {
  std::map<std::string, std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    const std::size_t colon = line.find(':');
    if (colon != std::string::npos) {
      std::string name = line.substr(0, colon);
      std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
      std::string value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.erase(value.begin());
      out[name] = value;
    }
    // Adding 2 steps over the CRLF. On a final line without one, start moves past the end and the
    // loop stops.
    start = end + 2;
  }
  return out;
}

std::string asciiJson(const Json& value) { return value.dump(-1, ' ', true, Json::error_handler_t::replace); }

// Example: [[1,["noop"]]] is 14 bytes, so it is framed as 14, a newline, then the text.
std::string frameChunk(const std::string& asciiText) { return std::to_string(asciiText.size()) + "\n" + asciiText; }

std::string frameArrays(const std::vector<std::pair<std::int64_t, Json>>& arrays) {
  Json list = Json::array();
  for (const auto& [id, payload] : arrays) list.push_back(Json::array({id, payload}));
  return frameChunk(asciiJson(list));
}

}  // namespace vexlo::localcloud
