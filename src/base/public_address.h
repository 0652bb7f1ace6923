#pragma once
// Whether an address is one a service on the public internet can have. A URL
// that came from outside (a cloud document) must not make this machine reach
// its own loopback services, the LAN behind it or a cloud metadata address:
// the HTTP client checks the address it is about to connect to, after the
// DNS answer, so no name can steer such a request inside.

#include <array>
#include <cstdint>

namespace vexlo::base {

using Ipv4Bytes = std::array<std::uint8_t, 4>;
using Ipv6Bytes = std::array<std::uint8_t, 16>;

// False for loopback, private (RFC 1918), carrier NAT, link-local (cloud
// metadata among it), multicast, broadcast, "this network", documentation,
// benchmarking and reserved ranges.
bool isPublicIpv4(const Ipv4Bytes& address);

// Only global unicast, and not documentation; IPv4 carried inside IPv6
// (mapped, NAT64, 6to4) is judged as that IPv4 address.
bool isPublicIpv6(const Ipv6Bytes& address);

}  // namespace vexlo::base
