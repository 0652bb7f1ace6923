#pragma once
// The machine's own addresses, as the network listener sees them: the OS
// list behind a small interface, so tests hand in addresses of their own, and
// the ranges a per-install authority may vouch for.

#include <functional>
#include <string>
#include <vector>

namespace vexlo::localcloud {

// Non-loopback addresses of interfaces that are up, as text, sorted, without
// duplicates. IPv6 link-local addresses are left out: they need a zone.
using AddressSource = std::function<std::vector<std::string>()>;
std::vector<std::string> systemAddresses();

// Private (RFC 1918, fc00::/7), link-local (169.254/16, fe80::/10) and the
// shared range tailnets use (100.64.0.0/10): the local authority's
// certificates are limited to these, so it can never vouch for a public site.
bool isPrivateNetworkAddress(const std::string& address);

// "10.0.0.5" or "[fd00::5]": the form an address takes in a URL or Host header.
std::string hostForm(const std::string& address);

}  // namespace vexlo::localcloud
