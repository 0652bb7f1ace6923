#pragma once
// A request as the socket server would hand it to CloudCore::route: the target
// split into its decoded path and query, the Host header naming a loopback
// port. Shared by the unit suites and the fuzz target (which has no gtest).

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "http_types.h"

namespace vexlo::localcloud {

inline HttpRequest testRequest(std::string method, const std::string& target, std::string body,
                               const std::map<std::string, std::string>& headers, std::uint16_t port) {
  HttpRequest request;
  request.method = std::move(method);
  const std::size_t q = target.find('?');
  request.rawPath = target.substr(0, q);
  request.path = percentDecode(request.rawPath, false);
  if (q != std::string::npos) request.query = parseForm(target.substr(q + 1));
  request.headers["Host"] = "127.0.0.1:" + std::to_string(port);
  for (const auto& [k, v] : headers) request.headers[k] = v;
  request.body = std::move(body);
  return request;
}

}  // namespace vexlo::localcloud
