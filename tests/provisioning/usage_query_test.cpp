// The usage query against a loopback double of the usage service: the exact
// request, the answer passed through, and the fixed error texts. The access
// token never appears in an error.

#include <gtest/gtest.h>

#include "loopback_http_server.h"
#include "provisioning/usage_query.h"
#include "support/fake_http.h"
#include "support/recording_sink.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace vexlo::provisioning {
namespace {

using testing::HttpReply;
using testing::LoopbackHttpServer;
using testing::SeenRequest;

constexpr const char* kToken = "sk-ant-oat01-SECRET";

class FixedCredentials final : public ClaudeCredentials {
 public:
  explicit FixedCredentials(Result<std::string> document) : m_document(std::move(document)) {}
  bool hasSubscriptionLogin(const std::filesystem::path&) override { return m_document.ok(); }
  Result<std::string> readDocument(const std::filesystem::path&) override { return m_document; }

 private:
  Result<std::string> m_document;
};

std::string credentialsWithToken(const std::string& token = kToken) {
  return Json{{"claudeAiOauth", {{"accessToken", token}, {"refreshToken", "r"}, {"expiresAt", 1}}}}.dump();
}

Result<Json> query(ClaudeCredentials& credentials, const std::string& base,
                   std::chrono::milliseconds timeout = kUsageTimeout) {
  auto client = http::makeCurlClient();
  return queryUsage({credentials, *client, base, "/home/u", timeout});
}

TEST(UsageQuery, SendsExactlyTheServiceHeadersAndReturnsTheAnswerUnchanged) {
  const std::string body =
      R"({"five_hour":{"utilization":12.5,"resets_at":"2026-01-01T00:00:00Z"},"seven_day":null,"extra_usage":{"x":1}})";
  LoopbackHttpServer server([&](const SeenRequest&) { return HttpReply(200, body); });
  FixedCredentials credentials(credentialsWithToken());
  auto usage = query(credentials, server.baseUrl());
  ASSERT_TRUE(usage.ok()) << usage.error();
  EXPECT_EQ(*usage, Json::parse(body));

  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].path, "/api/oauth/usage");
  EXPECT_EQ(seen[0].header("Authorization"), std::string("Bearer ") + kToken);
  EXPECT_EQ(seen[0].header("Accept"), "application/json");
  EXPECT_EQ(seen[0].header("anthropic-beta"), "oauth-2025-04-20");
}

TEST(UsageQuery, ServiceAnswersMapToTheirTexts) {
  struct Case {
    const char* name;
    HttpReply reply;
    std::optional<Json> result;
    std::string errorPrefix;
  };
  const std::vector<Case> cases = {
      {"empty object", HttpReply(200, "{}"), Json::object(), ""},
      {"401", HttpReply(401, R"({"error":"token expired"})"), std::nullopt, "API returned status 401 Unauthorized"},
      {"429", HttpReply(429, ""), std::nullopt, "API returned status 429 Too Many Requests"},
      {"500 with JSON", HttpReply(500, "{}"), std::nullopt, "API returned status 500 Internal Server Error"},
      {"redirect is not followed", HttpReply(302, ""), std::nullopt, "API returned status 302 Found"},
      {"not JSON", HttpReply(200, "<html>bad gateway</html>").withType("text/html"), std::nullopt,
       "Failed to parse response: "},
      {"cut short", HttpReply(200, R"({"five_hour":{"utilization":1}})").cutAt(5), std::nullopt,
       "API request failed: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackHttpServer server([&](const SeenRequest&) { return c.reply; });
    FixedCredentials credentials(credentialsWithToken());
    auto usage = query(credentials, server.baseUrl());
    if (c.result) {
      ASSERT_TRUE(usage.ok()) << usage.error();
      EXPECT_EQ(*usage, *c.result);
    } else {
      ASSERT_FALSE(usage.ok());
      EXPECT_EQ(usage.error().rfind(c.errorPrefix, 0), 0u) << usage.error();
      if (c.errorPrefix.rfind("API returned", 0) == 0) {
        EXPECT_EQ(usage.error(), c.errorPrefix);
      }
      EXPECT_EQ(usage.error().find("SECRET"), std::string::npos);
    }
  }
}

TEST(UsageQuery, SlowServiceRunsIntoTheTimeLimit) {
  LoopbackHttpServer server([](const SeenRequest&) { return HttpReply(200, "{}").after(std::chrono::seconds(5)); });
  FixedCredentials credentials(credentialsWithToken());
  auto usage = query(credentials, server.baseUrl(), std::chrono::milliseconds(300));
  ASSERT_FALSE(usage.ok());
  EXPECT_EQ(usage.error().rfind("API request failed: ", 0), 0u) << usage.error();
  EXPECT_NE(usage.error().find("timed out"), std::string::npos) << usage.error();
}

TEST(UsageQuery, NoServiceListening) {
  std::string base;
  {
    base = LoopbackHttpServer([](const SeenRequest&) { return HttpReply{}; }).baseUrl();
  }
  FixedCredentials credentials(credentialsWithToken());
  auto usage = query(credentials, base);
  ASSERT_FALSE(usage.ok());
  EXPECT_EQ(usage.error().rfind("API request failed: ", 0), 0u) << usage.error();
}

TEST(UsageQuery, CredentialProblemsStopBeforeAnyRequest) {
  struct Case {
    const char* name;
    Result<std::string> document;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"store error passed through", makeError("No Claude Code credentials found in Keychain"),
       "No Claude Code credentials found in Keychain"},
      {"white space only", std::string(" \n\t "), "No Claude Code credentials found"},
      {"token a number", std::string(R"({"claudeAiOauth":{"accessToken":42}})"), "No accessToken found in credentials"},
      {"no oauth member", std::string(R"({"other":{"accessToken":"x"}})"), "No accessToken found in credentials"},
      {"oauth not an object", std::string(R"({"claudeAiOauth":"x"})"), "No accessToken found in credentials"},
      {"root an array", std::string("[]"), "No accessToken found in credentials"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FixedCredentials credentials(c.document);
    http::FakeClient client;
    auto usage = queryUsage({credentials, client, "http://unused", "/home/u", kUsageTimeout});
    ASSERT_FALSE(usage.ok());
    EXPECT_EQ(usage.error(), c.error);
    EXPECT_TRUE(client.requests().empty());
  }
}

TEST(UsageQuery, InvalidBytesOutsideTheTokenDoNotSpoilTheCredentials) {
  LoopbackHttpServer server([](const SeenRequest&) { return HttpReply(200, "{}"); });
  FixedCredentials credentials(
      std::string("\n{\"claudeAiOauth\":{\"accessToken\":\"tok\",\"subscriptionType\":\"pro\xff\"}}\n"));
  auto usage = query(credentials, server.baseUrl());
  ASSERT_TRUE(usage.ok()) << usage.error();
  EXPECT_EQ(server.requests().at(0).header("Authorization"), "Bearer tok");
}

TEST(UsageQuery, CredentialsThatAreNotJsonAreDescribedWithoutTheirContent) {
  FixedCredentials credentials(std::string(R"({"claudeAiOauth":{"accessToken":"sk-ant-oat01-SECRET)"));
  http::FakeClient client;
  auto usage = queryUsage({credentials, client, "http://unused", "/home/u", kUsageTimeout});
  ASSERT_FALSE(usage.ok());
  EXPECT_EQ(usage.error().rfind("Failed to parse credentials: ", 0), 0u) << usage.error();
  EXPECT_EQ(usage.error().find("SECRET"), std::string::npos) << usage.error();
}

TEST(UsageQuery, ClientFailuresKeepTheirContext) {
  FixedCredentials credentials(credentialsWithToken());
  http::FakeClient client;
  for (const auto& [failure, prefix] : {std::pair{http::Failure::ClientSetup, "HTTP client error: "},
                                        std::pair{http::Failure::Transfer, "API request failed: "}}) {
    client.setAnswer({failure, "boom", {}});
    auto usage = queryUsage({credentials, client, "https://api.example", "/home/u", kUsageTimeout});
    ASSERT_FALSE(usage.ok());
    EXPECT_EQ(usage.error(), std::string(prefix) + "boom");
  }
  const auto sent = client.requests();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent[0].url, "https://api.example/api/oauth/usage");
  EXPECT_EQ(sent[0].timeout, std::chrono::milliseconds(10000));
}

TEST(FileClaudeCredentials, ReadsTheCredentialsFileUnderHome) {
  testing::TempDir home;
  FileClaudeCredentials file;
  EXPECT_FALSE(file.hasSubscriptionLogin(home.path()));
  EXPECT_EQ(file.readDocument(home.path()).error(), "No Claude Code credentials found");

  testing::writeFile(home.path() / ".claude" / ".credentials.json", "");
  EXPECT_TRUE(file.hasSubscriptionLogin(home.path())) << "an empty file still counts";
  testing::writeFile(home.path() / ".claude" / ".credentials.json", credentialsWithToken());
  EXPECT_EQ(file.readDocument(home.path()).value(), credentialsWithToken());
  EXPECT_EQ(FileClaudeCredentials::pathUnder(""), "/.claude/.credentials.json");
}

}  // namespace
}  // namespace vexlo::provisioning
