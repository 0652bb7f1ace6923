#include "push/push_endpoint.h"

#include <gtest/gtest.h>

namespace vexlo::push {
namespace {

TEST(PushEndpoint, OnlyHttpsPushServicesByNamePass) {
  const struct {
    const char* url;
    const char* origin;  // nullptr: refused
  } cases[] = {
      {"https://fcm.googleapis.com/fcm/send/abc:def", "https://fcm.googleapis.com"},
      {"https://updates.push.services.mozilla.com/wpush/v2/gAAA", "https://updates.push.services.mozilla.com"},
      {"https://Web.Push.Apple.com:443/QQ", "https://web.push.apple.com"},
      {"https://push.example.net:8443/x", "https://push.example.net:8443"},
      {"http://fcm.googleapis.com/fcm/send/abc", nullptr},
      {"ftp://push.example.net/x", nullptr},
      {"https://user:pass@push.example.net/x", nullptr},
      {"https://token@push.example.net/x", nullptr},
      {"https://127.0.0.1/x", nullptr},
      {"https://10.0.0.8/x", nullptr},
      {"https://[::1]/x", nullptr},
      {"https://2130706433/x", nullptr},
      {"https://0x7f000001/x", nullptr},
      {"https://localhost/x", nullptr},
      {"https://api.localhost/x", nullptr},
      {"https://router/x", nullptr},
      {"https://push.example.net:http/x", nullptr},
      {"https://push.example.net/a b", nullptr},
      {"https://push.example.net\\@evil.example/x", nullptr},
      {"https:///x", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    auto endpoint = checkEndpoint(c.url, false);
    if (c.origin == nullptr) {
      EXPECT_FALSE(endpoint) << c.url;
    } else {
      ASSERT_TRUE(endpoint) << c.url << ": " << endpoint.error();
      EXPECT_EQ(endpoint->origin, c.origin);
      EXPECT_FALSE(endpoint->loopback);
    }
  }
  EXPECT_FALSE(checkEndpoint("https://push.example.net/" + std::string(kMaxEndpointLength, 'a'), false));
}

TEST(PushEndpoint, TheTestAllowanceOpensLoopbackHttpAndNothingElse) {
  auto loopback = checkEndpoint("http://127.0.0.1:4312/push/1", true);
  ASSERT_TRUE(loopback) << loopback.error();
  EXPECT_TRUE(loopback->loopback);
  EXPECT_EQ(loopback->origin, "http://127.0.0.1:4312");
  EXPECT_FALSE(checkEndpoint("http://127.0.0.1:4312/push/1", false));
  EXPECT_FALSE(checkEndpoint("http://10.0.0.1:4312/push/1", true));
  EXPECT_FALSE(checkEndpoint("http://push.example.net/push/1", true));
  EXPECT_FALSE(checkEndpoint("http://a@127.0.0.1:4312/push/1", true));
}

}  // namespace
}  // namespace vexlo::push
