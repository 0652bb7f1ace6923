#include "push/push_commands.h"

#include <gtest/gtest.h>

#include <optional>

#include "command_call.h"
#include "support/fake_http.h"
#include "trust/base64url.h"

namespace vexlo::push {
namespace {

// The credential store as the commands see it, in memory.
struct MemorySecret {
  std::optional<std::string> value;
  std::optional<std::string> readError;
  int writes = 0;
  SecretAccess access() {
    return {[this]() -> Result<std::optional<std::string>> {
              if (readError) return makeError(*readError);
              return value;
            },
            [this](const std::string& secret) -> Status {
              ++writes;
              value = secret;
              return okStatus();
            }};
  }
};

class PushCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    Services services;
    services.http = m_http;
    services.vapidSecret = m_secret.access();
    services.nowSeconds = [] { return std::int64_t{1'800'000'000}; };
    registerCommands(m_table, services);
  }

  Result<Json> call(const std::string& name, const Json& args) { return testing::callCommand(m_table, name, args); }

  Json subscription(const std::string& id, const std::string& endpoint) {
    return Json{
        {"id", id},
        {"endpoint", endpoint},
        {"keys", {{"p256dh", trust::encodeBase64Url(m_phone.publicRaw())}, {"auth", "AAAAAAAAAAAAAAAAAAAAAA"}}}};
  }

  std::shared_ptr<http::FakeClient> m_http = std::make_shared<http::FakeClient>();
  MemorySecret m_secret;
  core::CommandTable m_table;
  P256Key m_phone = P256Key::generate().value();
};

TEST_F(PushCommands, TheKeyIsMadeOnceKeptInTheStoreAndPublished) {
  auto first = call("push_vapid_public_key", Json::object());
  ASSERT_TRUE(first) << first.error();
  auto second = call("push_vapid_public_key", Json::object());
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ((*first)["publicKey"], (*second)["publicKey"]);
  EXPECT_EQ(m_secret.writes, 1);
  // The store holds the private half; the page sees only the public one.
  auto published = trust::decodeBase64((*first)["publicKey"].get<std::string>());
  ASSERT_TRUE(published);
  EXPECT_EQ(published->size(), 65U);
  auto stored = P256Key::fromPrivate(trust::decodeBase64(*m_secret.value).value());
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->publicRaw(), *published);
}

TEST_F(PushCommands, AStoreThatCannotBeReadIsAnErrorNotANewKey) {
  m_secret.readError = "the keyring is locked";
  auto key = call("push_vapid_public_key", Json::object());
  ASSERT_FALSE(key);
  EXPECT_NE(key.error().find("the keyring is locked"), std::string::npos);
  EXPECT_EQ(m_secret.writes, 0);
}

TEST_F(PushCommands, EachSubscriptionGetsItsOwnResultAndOneBadOneStopsNoOther) {
  m_http->setResponder([](const http::Request& r) {
    http::Outcome o;
    o.response.status = r.url.find("/gone") != std::string::npos   ? 410
                        : r.url.find("/busy") != std::string::npos ? 429
                                                                   : 201;
    return o;
  });
  Json bad = subscription("broken", "https://push.example.net/x");
  bad["keys"]["auth"] = "short";
  const Json args{
      {"subscriptions",
       {subscription("a", "https://push.example.net/ok"), subscription("b", "https://push.example.net/gone"), bad,
        subscription("c", "https://push.example.net/busy"), subscription("d", "https://10.0.0.2/x")}},
      {"kind", "finished"},
      {"projectId", "parser"},
      {"title", "parser: the run finished"}};
  auto result = call("push_send_notice", args);
  ASSERT_TRUE(result) << result.error();
  const Json& r = (*result)["results"];
  ASSERT_EQ(r.size(), 5U);
  EXPECT_EQ(r[0]["delivery"], "sent");
  EXPECT_EQ(r[1]["delivery"], "gone");
  EXPECT_EQ(r[1]["id"], "b");
  EXPECT_EQ(r[2]["delivery"], "failed");
  EXPECT_EQ(r[3]["delivery"], "failed");
  EXPECT_EQ(r[3]["status"], 429);
  EXPECT_EQ(r[4]["delivery"], "failed");
  EXPECT_EQ(m_http->sent().size(), 3U);
}

TEST_F(PushCommands, NoticesTheServiceWorkerCannotShowAreRefusedBeforeAnythingIsSent) {
  const Json one = Json::array({subscription("a", "https://push.example.net/ok")});
  const struct {
    const char* name;
    Json args;
  } cases[] = {
      {"an unknown kind", {{"subscriptions", one}, {"kind", "done"}, {"projectId", "p"}, {"title", "t"}}},
      {"a project id with a slash", {{"subscriptions", one}, {"kind", "failed"}, {"projectId", "a/b"}, {"title", "t"}}},
      {"no title", {{"subscriptions", one}, {"kind", "failed"}, {"projectId", "p"}, {"title", ""}}},
      {"subscriptions not a list", {{"subscriptions", "x"}, {"kind", "failed"}, {"projectId", "p"}, {"title", "t"}}},
      {"too many subscriptions",
       {{"subscriptions", Json(std::vector<Json>(11, one[0]))},
        {"kind", "failed"},
        {"projectId", "p"},
        {"title", "t"}}},
  };
  for (const auto& c : cases) EXPECT_FALSE(call("push_send_notice", c.args)) << c.name;
  EXPECT_TRUE(m_http->sent().empty());
}

}  // namespace
}  // namespace vexlo::push
