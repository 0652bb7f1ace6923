#include "push/push_endpoint.h"

#include <algorithm>
#include <cctype>

namespace vexlo::push {
namespace {

bool isHostChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '.'; }

// An address written as the host ("10.0.0.1", "[::1]", "2130706433",
// "0x7f.1") is never a push service's name: no top-level domain starts with
// a digit. Refusing every such form is simpler and safer than judging each.
bool looksLikeAddress(std::string_view host) {
  if (host.find(':') != std::string_view::npos || host.find('[') != std::string_view::npos) return true;
  const auto lastDot = host.rfind('.');
  const std::string_view last = lastDot == std::string_view::npos ? host : host.substr(lastDot + 1);
  // Also catches a trailing dot: "example.com." has an empty last label and counts as an address,
  // so it is refused.
  return last.empty() || std::isdigit(static_cast<unsigned char>(last.front())) != 0;
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

bool isPort(std::string_view text) {
  return !text.empty() && text.size() <= 5 &&
         std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

}  // namespace

Result<Endpoint> checkEndpoint(std::string_view url, bool allowLoopbackHttp) {
  if (url.empty() || url.size() > kMaxEndpointLength) return makeError("the push endpoint is missing or too long");
  // Refuses controls, space, non-ASCII bytes and backslashes before any parsing, so nothing later
  // has to handle them.
  if (std::any_of(url.begin(), url.end(), [](char c) {
        return static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F || c == '\\';
      })) {
    return makeError("the push endpoint has characters a URL cannot have");
  }
  const auto schemeEnd = url.find("://");
  if (schemeEnd == std::string_view::npos) return makeError("the push endpoint is not an https URL");
  const std::string scheme = lower(url.substr(0, schemeEnd));
  const std::string_view rest = url.substr(schemeEnd + 3);
  // The authority runs up to the first '/', '?' or '#'; with none it is the whole rest of the URL.
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (authority.find('@') != std::string_view::npos) return makeError("the push endpoint carries credentials");

  std::string_view host = authority;
  std::string_view port;
  // When a ']' is present the port is not split off, so a bracketed host keeps its brackets and
  // fails the host-character check below.
  if (const auto colon = authority.rfind(':');
      colon != std::string_view::npos && authority.find(']') == std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
    if (!isPort(port)) return makeError("the push endpoint's port is not a number");
  }
  Endpoint endpoint;
  endpoint.url = std::string(url);
  const std::string lowerHost = lower(host);
  if (allowLoopbackHttp && scheme == "http" && (lowerHost == "127.0.0.1" || lowerHost == "localhost")) {
    endpoint.loopback = true;
    endpoint.origin = "http://" + lowerHost + (port.empty() ? "" : ":" + std::string(port));
    return endpoint;
  }
  if (scheme != "https") return makeError("the push endpoint is not an https URL");
  if (host.empty() || !std::all_of(host.begin(), host.end(), isHostChar) || host.front() == '.' ||
      host.front() == '-') {
    return makeError("the push endpoint has no valid host name");
  }
  if (looksLikeAddress(host)) return makeError("the push endpoint names an address, not a push service");
  // A host without a dot, such as "printer", is a single-label name and is refused along with
  // localhost names.
  if (lowerHost == "localhost" || lowerHost.ends_with(".localhost") || lowerHost.find('.') == std::string::npos) {
    return makeError("the push endpoint names a host of this machine or network");
  }
  endpoint.origin = "https://" + lowerHost + (port.empty() || port == "443" ? "" : ":" + std::string(port));
  return endpoint;
}

}  // namespace vexlo::push
