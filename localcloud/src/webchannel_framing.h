#pragma once
// The WebChannel (VER=8) wire format the Firestore web SDK speaks: forward
// batches as form bodies, back-channel arrays as length-prefixed chunks.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"

namespace vexlo::localcloud {

struct ForwardBatch {
  std::int64_t offset = 0;                     // id of the first message
  std::vector<std::string> messages;           // raw JSON texts, in order
  std::map<std::string, std::string> headers;  // from the handshake's headers= field
};

std::optional<ForwardBatch> parseForwardBatch(const std::string& body);
// "Name:Value\r\n" lines.
std::map<std::string, std::string> parseHeaderBlock(const std::string& text);
// JSON with every non-ASCII character escaped, so byte length equals the
// JavaScript string length the client counts in.
std::string asciiJson(const Json& value);
std::string frameChunk(const std::string& asciiText);
// [[id, payload], ...] framed.
std::string frameArrays(const std::vector<std::pair<std::int64_t, Json>>& arrays);

}  // namespace vexlo::localcloud
