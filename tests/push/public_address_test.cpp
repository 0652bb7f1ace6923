#include "base/public_address.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

namespace vexlo::base {
namespace {

bool isPublic(const char* text) {
  Ipv4Bytes v4{};
  if (inet_pton(AF_INET, text, v4.data()) == 1) return isPublicIpv4(v4);
  Ipv6Bytes v6{};
  EXPECT_EQ(inet_pton(AF_INET6, text, v6.data()), 1) << text;
  return isPublicIpv6(v6);
}

TEST(PublicAddress, OnlyHostsOnThePublicInternetPass) {
  const struct {
    const char* address;
    bool isPublic;
  } cases[] = {
      {"142.250.185.202", true},
      {"8.8.8.8", true},
      {"2a00:1450:4001:80b::200a", true},
      {"127.0.0.1", false},
      {"127.255.0.9", false},
      {"0.0.0.0", false},
      {"10.1.2.3", false},
      {"172.16.0.1", false},
      {"172.31.255.255", false},
      {"172.32.0.1", true},
      {"192.168.1.20", false},
      {"169.254.169.254", false},
      {"100.64.0.1", false},
      {"224.0.0.251", false},
      {"255.255.255.255", false},
      {"192.0.2.1", false},
      {"198.18.0.1", false},
      {"::1", false},
      {"::", false},
      {"fe80::1", false},
      {"fd00::1", false},
      {"ff02::1", false},
      {"2001:db8::1", false},
      {"::ffff:127.0.0.1", false},
      {"::ffff:10.0.0.1", false},
      {"::ffff:8.8.8.8", true},
      {"64:ff9b::a00:1", false},
      {"2002:7f00:1::", false},
      {"2002:808:808::", true},
      {"::127.0.0.1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isPublic(c.address), c.isPublic) << c.address;
}

}  // namespace
}  // namespace vexlo::base
