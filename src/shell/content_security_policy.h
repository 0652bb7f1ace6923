#pragma once
// The page's content security policy. Qt 6.4 cannot put response headers on
// a custom scheme, so the policy travels as a <meta> tag inserted into every
// HTML document we serve; a meta policy is enforced the same way.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vexlo::shell {

// The policy text. `localCloudPort` is the embedded local cloud's loopback
// port, which the page must be allowed to reach for data and images.
std::string buildContentSecurityPolicy(std::optional<std::uint16_t> localCloudPort);

// Inserts the policy as the first element of <head>, so it is in force before
// any script or style of the document is parsed. Documents without a <head>
// get it after <html> or the doctype (the parser puts it in the implied head).
std::string insertCspMeta(std::string_view html, std::string_view policy);

}  // namespace vexlo::shell
