#include "base/public_address.h"

#include <algorithm>

namespace vexlo::base {
namespace {

std::uint32_t v4At(const std::uint8_t* bytes) {
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
         std::uint32_t{bytes[3]};
}

bool isPublicV4(std::uint32_t a) {
  struct Block {
    std::uint32_t base;
    int bits;
  };
  static constexpr std::array<Block, 16> kNotHosts = {{
      {0x00000000, 8},   // "this network"
      {0x0A000000, 8},   // private
      {0x64400000, 10},  // carrier-grade NAT
      {0x7F000000, 8},   // loopback
      {0xA9FE0000, 16},  // link-local, cloud metadata
      {0xAC100000, 12},  // private
      {0xC0000000, 24},  // protocol assignments
      {0xC0000200, 24},  // documentation
      {0xC0586300, 24},  // 6to4 relay anycast
      {0xC0A80000, 16},  // private
      {0xC6120000, 15},  // benchmarking
      {0xC6336400, 24},  // documentation
      {0xCB007100, 24},  // documentation
      {0xE0000000, 4},   // multicast
      {0xF0000000, 4},   // reserved
      {0xFFFFFFFF, 32},  // broadcast
  }};
  return std::none_of(kNotHosts.begin(), kNotHosts.end(), [a](const Block& block) {
    const std::uint32_t mask = ~std::uint32_t{0} << (32 - block.bits);
    return (a & mask) == block.base;
  });
}

}  // namespace

bool isPublicIpv4(const Ipv4Bytes& address) { return isPublicV4(v4At(address.data())); }

bool isPublicIpv6(const Ipv6Bytes& b) {
  static constexpr std::array<std::uint8_t, 12> kMapped = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  static constexpr std::array<std::uint8_t, 12> kNat64 = {0x00, 0x64, 0xFF, 0x9B, 0, 0, 0, 0, 0, 0, 0, 0};
  if (std::equal(kMapped.begin(), kMapped.end(), b.begin()) || std::equal(kNat64.begin(), kNat64.end(), b.begin())) {
    return isPublicV4(v4At(b.data() + 12));
  }
  // 6to4 carries the IPv4 address in bytes 2..5.
  if (b[0] == 0x20 && b[1] == 0x02) return isPublicV4(v4At(b.data() + 2));
  // Only global unicast (2000::/3) reaches the internet: that leaves out
  // loopback, unspecified, IPv4-compatible, unique local (fc00::/7),
  // link-local (fe80::/10) and multicast (ff00::/8).
  if ((b[0] & 0xE0) != 0x20) return false;
  // Documentation (2001:db8::/32), and the protocol assignments under
  // 2001::/23 (Teredo, benchmarking, ORCHID) are not single hosts either.
  if (b[0] == 0x20 && b[1] == 0x01 && b[2] == 0x0D && b[3] == 0xB8) return false;
  if (b[0] == 0x20 && b[1] == 0x01 && b[2] <= 0x01) return false;
  return true;
}

}  // namespace vexlo::base
