#pragma once
// The loopback server's front door: Host header check (DNS rebinding) and
// credentialed CORS for an exact allow-list of origins.

#include <cstdint>
#include <string>
#include <vector>

#include "http_types.h"

namespace vexlo::localcloud {

class CorsGuard {
 public:
  explicit CorsGuard(std::vector<std::string> allowedOrigins) : m_origins(std::move(allowedOrigins)) {}

  bool hostAllowed(const std::string& host, std::uint16_t port) const;
  // An absent Origin (same-origin navigation, tools) is fine; a foreign one is not.
  bool originAllowed(const std::string& origin) const;
  void decorate(HttpResponse& response, const std::string& origin) const;
  HttpResponse preflight(const HttpRequest& request) const;

 private:
  std::vector<std::string> m_origins;
};

}  // namespace vexlo::localcloud
