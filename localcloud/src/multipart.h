#pragma once
// multipart/related bodies as the Storage SDK uploads them (metadata part,
// then the bytes).

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "http_types.h"

namespace vexlo::localcloud {

struct MultipartPart {
  std::map<std::string, std::string, CaseLess> headers;
  std::string body;
};

// contentType carries the boundary parameter.
std::optional<std::vector<MultipartPart>> parseMultipart(const std::string& contentType, const std::string& body);

}  // namespace vexlo::localcloud
