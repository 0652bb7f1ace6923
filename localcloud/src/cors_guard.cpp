/*
 * Keeps browsers to the configured origins: it checks the loopback Host, holds an origin
 * allowlist, adds CORS headers and answers preflights.
 */
#include "cors_guard.h"

#include <algorithm>

namespace vexlo::localcloud {

bool CorsGuard::hostAllowed(const std::string& host, std::uint16_t port) const {
  const std::string p = std::to_string(port);
  return host == "127.0.0.1:" + p || host == "localhost:" + p;
}

// An empty origin passes, as for requests that send no Origin header.
bool CorsGuard::originAllowed(const std::string& origin) const {
  return origin.empty() || std::find(m_origins.begin(), m_origins.end(), origin) != m_origins.end();
}

void CorsGuard::decorate(HttpResponse& response, const std::string& origin) const {
  // No headers are added for an empty origin, even though originAllowed lets it through.
  if (origin.empty() || !originAllowed(origin)) return;
  response.header("Access-Control-Allow-Origin", origin);
  response.header("Access-Control-Allow-Credentials", "true");
  response.header("Access-Control-Expose-Headers",
                  "X-HTTP-Session-Id, X-Goog-Upload-Status, X-Goog-Upload-URL, Content-Range, Content-Length");
  response.header("Vary", "Origin");
}

HttpResponse CorsGuard::preflight(const HttpRequest& request) const {
  HttpResponse r;
  const std::string origin = request.header("Origin");
  // A preflight needs a listed, non-empty origin; anything else gets a bare 403.
  if (!originAllowed(origin) || origin.empty()) {
    r.status = 403;
    return r;
  }
  r.status = 204;
  decorate(r, origin);
  r.header("Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE, OPTIONS");
  const std::string requested = request.header("Access-Control-Request-Headers");
  // The requested headers are echoed back rather than checked.
  if (!requested.empty()) r.header("Access-Control-Allow-Headers", requested);
  // Browsers may cache this answer for 600 seconds.
  r.header("Access-Control-Max-Age", "600");
  return r;
}

}  // namespace vexlo::localcloud
