/*
 * Lists the machine's usable network addresses and classifies addresses as private or not.
 * systemAddresses walks the OS interface list and turns each IPv4 or IPv6 entry into text through
 * Boost.Asio, so duplicates and ordering are handled in one place. isPrivateNetworkAddress parses
 * text and tests it against fixed IPv4 prefixes or IPv6 prefix bits. hostForm adds the brackets an
 * IPv6 literal needs in a URL.
 */
#include "network_address.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <array>
#include <boost/asio/ip/address.hpp>
#include <cstdint>

namespace vexlo::localcloud {

namespace net = boost::asio;

std::vector<std::string> systemAddresses() {
  std::vector<std::string> out;
  ifaddrs* list = nullptr;
  // If the interface list cannot be read, the result is empty rather than an error.
  if (::getifaddrs(&list) != 0) return out;
  for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || (entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_LOOPBACK) != 0) {
      continue;
    }
    net::ip::address address;
    if (entry->ifa_addr->sa_family == AF_INET) {
      const auto* in = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
      // s_addr is in network byte order, and address_v4 takes a host-order integer.
      address = net::ip::address_v4(ntohl(in->sin_addr.s_addr));
    } else if (entry->ifa_addr->sa_family == AF_INET6) {
      const auto* in6 = reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr);
      net::ip::address_v6::bytes_type bytes;
      std::copy_n(in6->sin6_addr.s6_addr, bytes.size(), bytes.begin());
      const net::ip::address_v6 v6(bytes);
      if (v6.is_link_local()) continue;
      address = v6;
    } else {
      continue;
    }
    // This catches loopback and unspecified addresses on interfaces that do not carry the loopback
    // flag.
    if (address.is_loopback() || address.is_unspecified()) continue;
    out.push_back(address.to_string());
  }
  ::freeifaddrs(list);
  // An address can appear on more than one interface entry, so the list is sorted and
  // deduplicated.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

bool isPrivateNetworkAddress(const std::string& text) {
  boost::system::error_code ec;
  const auto address = net::ip::make_address(text, ec);
  // Text that does not parse as an address is never private.
  if (ec) return false;
  if (address.is_v4()) {
    const std::uint32_t v = address.to_v4().to_uint();
    struct Range {
      std::uint32_t base;
      int bits;
    };
    static constexpr std::array<Range, 5> kRanges{{
        {0x0A000000, 8},   // 10.0.0.0/8
        {0xAC100000, 12},  // 172.16.0.0/12
        {0xC0A80000, 16},  // 192.168.0.0/16
        {0xA9FE0000, 16},  // 169.254.0.0/16
        {0x64400000, 10},  // 100.64.0.0/10
    }};
    return std::any_of(kRanges.begin(), kRanges.end(), [v](const Range& r) {
      const std::uint32_t mask = ~std::uint32_t{0} << (32 - r.bits);
      return (v & mask) == r.base;
    });
  }
  const auto bytes = address.to_v6().to_bytes();
  // The first byte with its low bit cleared equal to 0xFC covers fc00::/7; 0xFE followed by a
  // second byte whose top two bits are 10 covers fe80::/10.
  return (bytes[0] & 0xFE) == 0xFC || (bytes[0] == 0xFE && (bytes[1] & 0xC0) == 0x80);
}

std::string hostForm(const std::string& address) {
  return address.find(':') == std::string::npos ? address : "[" + address + "]";
}

}  // namespace vexlo::localcloud
