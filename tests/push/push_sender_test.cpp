#include "push/push_sender.h"

#include <gtest/gtest.h>

#include "support/fake_http.h"

namespace vexlo::push {
namespace {

http::Outcome answer(long status) {
  http::Outcome o;
  o.response.status = status;
  return o;
}

struct Fixture {
  P256Key vapid = P256Key::generate().value();
  P256Key phone = P256Key::generate().value();
  Subscription subscription{"s1", "https://push.example.net/send/abc", {phone.publicRaw(), std::string(16, 'k')}};
};

std::string header(const http::Request& request, const std::string& name) {
  for (const auto& [n, v] : request.headers) {
    if (n == name) return v;
  }
  return {};
}

TEST(PushSender, PostsTheEncryptedNoticeWithTheHeadersPushServicesRequire) {
  Fixture f;
  http::FakeClient client(answer(201));
  PushSender sender(client, false);
  const DeliveryResult result = sender.send(f.subscription, R"({"title":"t"})", "high", f.vapid, 1'800'000'000);
  EXPECT_EQ(result.delivery, Delivery::Sent);

  const auto sent = client.sent();
  ASSERT_EQ(sent.size(), 1U);
  EXPECT_EQ(sent[0].method, "POST");
  EXPECT_EQ(sent[0].request.url, f.subscription.endpoint);
  EXPECT_TRUE(sent[0].request.publicAddressesOnly);
  EXPECT_EQ(header(sent[0].request, "Content-Encoding"), "aes128gcm");
  EXPECT_EQ(header(sent[0].request, "TTL"), "43200");
  EXPECT_EQ(header(sent[0].request, "Urgency"), "high");
  EXPECT_EQ(header(sent[0].request, "Authorization").rfind("vapid t=", 0), 0U);
  // Encrypted: the header of the content coding, never the text itself.
  EXPECT_EQ(sent[0].body.size(), 86 + 13 + 1 + 16);
  EXPECT_EQ(sent[0].body.find("title"), std::string::npos);
}

TEST(PushSender, ThePushServicesAnswerDecidesTheSubscriptionsFate) {
  const struct {
    long status;
    Delivery delivery;
  } cases[] = {
      {201, Delivery::Sent},   {202, Delivery::Sent},   {404, Delivery::Gone},   {410, Delivery::Gone},
      {429, Delivery::Failed}, {500, Delivery::Failed}, {503, Delivery::Failed}, {400, Delivery::Failed},
      {403, Delivery::Failed}, {413, Delivery::Failed}, {301, Delivery::Failed},
  };
  Fixture f;
  for (const auto& c : cases) {
    http::FakeClient client(answer(c.status));
    const DeliveryResult result = PushSender(client, false).send(f.subscription, "{}", "normal", f.vapid, 0);
    EXPECT_EQ(result.delivery, c.delivery) << c.status;
    EXPECT_EQ(result.status, c.status);
  }
  http::Outcome unreachable;
  unreachable.failure = http::Failure::Transfer;
  unreachable.error = "Could not resolve host";
  http::FakeClient client(unreachable);
  const DeliveryResult result = PushSender(client, false).send(f.subscription, "{}", "normal", f.vapid, 0);
  EXPECT_EQ(result.delivery, Delivery::Failed);
  EXPECT_NE(result.error.find("Could not resolve host"), std::string::npos);
}

TEST(PushSender, AnEndpointThatFailsTheChecksIsNeverAsked) {
  Fixture f;
  http::FakeClient client(answer(201));
  for (const char* endpoint : {"http://push.example.net/x", "https://169.254.169.254/latest", "http://127.0.0.1:9/x"}) {
    f.subscription.endpoint = endpoint;
    EXPECT_EQ(PushSender(client, false).send(f.subscription, "{}", "normal", f.vapid, 0).delivery, Delivery::Failed);
  }
  EXPECT_TRUE(client.sent().empty());

  // With the test allowance, loopback HTTP goes out, and not behind the public-address guard.
  f.subscription.endpoint = "http://127.0.0.1:9/x";
  EXPECT_EQ(PushSender(client, true).send(f.subscription, "{}", "normal", f.vapid, 0).delivery, Delivery::Sent);
  ASSERT_EQ(client.sent().size(), 1U);
  EXPECT_FALSE(client.sent()[0].request.publicAddressesOnly);
}

}  // namespace
}  // namespace vexlo::push
