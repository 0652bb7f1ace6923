// The libcurl client's POST and its public-address guard against a loopback
// server: the guard must stop a request before it connects, whatever the URL
// looks like.
#include <gtest/gtest.h>

#include "../provisioning/loopback_http_server.h"
#include "base/http.h"

namespace vexlo::http {
namespace {

using vexlo::testing::HttpReply;
using vexlo::testing::LoopbackHttpServer;

TEST(CurlPost, SendsTheBodyWithItsHeaders) {
  LoopbackHttpServer server([](const auto&) { return HttpReply(201, ""); });
  Request request;
  request.url = server.baseUrl() + "/push/1";
  request.headers = {{"Content-Encoding", "aes128gcm"}, {"TTL", "60"}};
  const Outcome outcome = makeCurlClient()->post(request, std::string("\x01\x02\0body", 7));
  ASSERT_TRUE(outcome.ok()) << outcome.error;
  EXPECT_EQ(outcome.response.status, 201);
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1U);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].path, "/push/1");
  EXPECT_EQ(seen[0].header("Content-Length"), "7");
  EXPECT_EQ(seen[0].header("Content-Encoding"), "aes128gcm");
}

TEST(CurlPost, APublicOnlyRequestNeverReachesALoopbackServer) {
  LoopbackHttpServer server([](const auto&) { return HttpReply(201, ""); });
  const std::string port = server.baseUrl().substr(server.baseUrl().rfind(':'));
  for (const std::string& url : {server.baseUrl() + "/x", "http://localhost" + port + "/x"}) {
    Request request;
    request.url = url;
    request.publicAddressesOnly = true;
    const Outcome outcome = makeCurlClient()->post(request, "{}");
    EXPECT_FALSE(outcome.ok()) << url;
    EXPECT_NE(outcome.error.find("not on the public internet"), std::string::npos) << outcome.error;
  }
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace vexlo::http
