#pragma once
// The page's content security policy. Qt 6.4 cannot put response headers on
// a custom scheme, so the policy travels as a <meta> tag inserted into every
// HTML document we serve; a meta policy is enforced the same way.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/app_config.h"

namespace vexlo::shell {

// The policy text. With the build's Firebase project, the page may reach
// that project's services only; with a vexlo-cloud (embedded on loopback or
// the user's own), its origin only; with neither, nothing but its own origin.
std::string buildContentSecurityPolicy(const std::optional<FirebaseSettings>& firebase,
                                       const std::optional<CloudAddress>& localCloud);

// Inserts the policy as the first element of <head>, so it is in force before
// any script or style of the document is parsed. Documents without a <head>
// get it after <html> or the doctype (the parser puts it in the implied head).
std::string insertCspMeta(std::string_view html, std::string_view policy);

}  // namespace vexlo::shell
