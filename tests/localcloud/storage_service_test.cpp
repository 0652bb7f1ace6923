// Storage objects that expire, and listing a folder the way the SDK's listAll
// walks it, through CloudCore with a hand-moved clock.

#include <gtest/gtest.h>

#include <optional>

#include "cloud_test_support.h"

namespace vexlo::localcloud {
namespace {

class StorageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_cloud = new CoreHarness("storage");
    s_token = s_cloud->signUp("store@example.com");
    s_uid = s_cloud->uidOf(s_token);
    s_otherToken = s_cloud->signUp("other@example.com");
  }
  static void TearDownTestSuite() {
    delete s_cloud;
    s_cloud = nullptr;
  }

  static std::shared_ptr<FakeChannel> upload(const std::string& name, const std::string& metadata,
                                             const std::string& token = s_token) {
    const std::string body = "--b\r\nContent-Type: application/json\r\n\r\n" + metadata +
                             "\r\n--b\r\nContent-Type: text/plain\r\n\r\nhello\r\n--b--";
    return s_cloud->call("POST", "/v0/b/bucket/o?name=" + percentEncode(name), body,
                         {{"Authorization", "Bearer " + token},
                          {"X-Goog-Upload-Protocol", "multipart"},
                          {"Content-Type", "multipart/related; boundary=b"}});
  }
  static std::shared_ptr<FakeChannel> get(const std::string& name, const std::string& query,
                                          const std::optional<std::string>& token = s_token) {
    std::map<std::string, std::string> headers;
    if (token) headers["Authorization"] = "Bearer " + *token;
    return s_cloud->call("GET", "/v0/b/bucket/o/" + percentEncode(name) + query, "", headers);
  }
  static std::shared_ptr<FakeChannel> list(const std::string& query, const std::string& token = s_token) {
    return s_cloud->call("GET", "/v0/b/bucket/o?" + query, "", {{"Authorization", "Bearer " + token}});
  }
  static std::string in(int seconds) { return formatMicros(s_cloud->nowMicros() + seconds * 1000000LL); }

  // ID tokens expire with the hand-moved clock: a fresh one after each move.
  static void advance(int seconds) {
    s_cloud->advanceSeconds(seconds);
    s_token = signIn("store@example.com");
    s_otherToken = signIn("other@example.com");
  }
  static std::string signIn(const std::string& email) {
    auto r = s_cloud->accounts("signInWithPassword",
                               Json{{"email", email}, {"password", "secret1"}, {"returnSecureToken", true}}.dump());
    return Json::parse(r->body).value("idToken", "");
  }

  static inline CoreHarness* s_cloud = nullptr;
  static inline std::string s_token, s_uid, s_otherToken;
};

// The expiry is the uploader's `expireAt`; the owner's download and the
// tokened download URL a phone holds are refused alike once it has passed.
TEST_F(StorageTest, MediaIsRefusedFromTheExpiryOn) {
  struct Case {
    const char* name;
    std::string metadata;  // "IN_AN_HOUR" becomes the time an hour after the upload
    int laterSeconds;
    int status;
  };
  const std::string inAnHour = R"({"metadata":{"expireAt":"IN_AN_HOUR"}})";
  const std::vector<Case> cases{
      {"no expiry, just uploaded", R"({"contentType":"text/plain"})", 0, 200},
      {"no expiry, a year later", R"({"contentType":"text/plain"})", 365 * 86400, 200},
      {"other metadata only", R"({"metadata":{"kind":"debug"}})", 365 * 86400, 200},
      {"a second before the expiry", inAnHour, 3599, 200},
      {"at the expiry", inAnHour, 3600, 404},
      {"a day after the expiry", inAnHour, 3600 + 86400, 404},
      {"an expiry already past at upload", R"({"metadata":{"expireAt":"2001-01-01T00:00:00.000Z"}})", 0, 404},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "sendfiles/" + s_uid + "/p/" + std::to_string(++n) + "_a.txt";
    std::string metadata = c.metadata;
    if (const auto at = metadata.find("IN_AN_HOUR"); at != std::string::npos) metadata.replace(at, 10, in(3600));
    auto stored = upload(name, metadata);
    ASSERT_EQ(stored->status, 200) << stored->body;
    const std::string token = Json::parse(stored->body)["downloadTokens"];
    advance(c.laterSeconds);
    auto owner = get(name, "?alt=media");
    auto byUrl = get(name, "?alt=media&token=" + token, std::nullopt);
    EXPECT_EQ(owner->status, c.status) << owner->body;
    EXPECT_EQ(byUrl->status, c.status) << byUrl->body;
    if (c.status == 200) {
      EXPECT_EQ(byUrl->body, "hello");
    }
    // The owner still sees the object to clean it up.
    EXPECT_EQ(get(name, "")->status, 200);
    EXPECT_EQ(
        s_cloud->call("DELETE", "/v0/b/bucket/o/" + percentEncode(name), "", {{"Authorization", "Bearer " + s_token}})
            ->status,
        204);
  }
}

TEST_F(StorageTest, AnExpiryThatDoesNotParseIsRefusedAtUpload) {
  for (const char* expireAt : {"tomorrow", "2026-13-01T00:00:00Z", "2026-12-18 10:00:00", ""}) {
    SCOPED_TRACE(expireAt);
    auto r = upload("sendfiles/" + s_uid + "/p/bad.txt", Json{{"metadata", {{"expireAt", expireAt}}}}.dump());
    EXPECT_EQ(r->status, 400) << r->body;
  }
}

// listAll asks for one folder at a time ("a/b/" with the delimiter "/") and
// follows nextPageToken; only the owner's own tree can be listed.
TEST_F(StorageTest, ListsAFolderPageByPageAndOnlyInTheOwnTree) {
  const std::string root = "sendfiles/" + s_uid + "/";
  for (const std::string name : {"lp1/1_a.txt", "lp1/2_b.txt", "lp2/3_c.txt", "top.txt", "lp1-x.txt"}) {
    ASSERT_EQ(upload(root + name, "{}")->status, 200);
  }
  ASSERT_EQ(upload("sendfiles/" + s_uid + "x/y.txt", "{}")->status, 403);

  auto folder = list("prefix=" + percentEncode(root) + "&delimiter=%2F");
  ASSERT_EQ(folder->status, 200) << folder->body;
  const Json body = Json::parse(folder->body);
  Json names = Json::array();
  for (const Json& item : body["items"]) names.push_back(item["name"]);
  EXPECT_EQ(names, Json::array({root + "lp1-x.txt", root + "top.txt"}));
  EXPECT_EQ(body["prefixes"], Json::array({root + "lp1/", root + "lp2/"}));
  EXPECT_FALSE(body.contains("nextPageToken"));

  std::vector<std::string> paged;
  std::string pageToken;
  for (int page = 0; page < 10; ++page) {
    auto r = list("prefix=" + percentEncode(root) + "&delimiter=%2F&maxResults=1" +
                  (pageToken.empty() ? "" : "&pageToken=" + percentEncode(pageToken)));
    ASSERT_EQ(r->status, 200) << r->body;
    const Json one = Json::parse(r->body);
    ASSERT_EQ(one["items"].size() + one["prefixes"].size(), 1u) << r->body;
    paged.push_back(one["items"].empty() ? one["prefixes"][0].get<std::string>()
                                         : one["items"][0]["name"].get<std::string>());
    if (!one.contains("nextPageToken")) break;
    pageToken = one["nextPageToken"];
  }
  EXPECT_EQ(paged, (std::vector<std::string>{root + "lp1-x.txt", root + "lp1/", root + "lp2/", root + "top.txt"}));

  auto inner = list("prefix=" + percentEncode(root + "lp1/") + "&delimiter=%2F");
  ASSERT_EQ(inner->status, 200);
  EXPECT_EQ(Json::parse(inner->body)["items"].size(), 2u);

  const struct {
    const char* name;
    std::string query;
    std::string token;
    int status;
  } refused[] = {
      {"another user's folder", "prefix=" + percentEncode(root) + "&delimiter=%2F", s_otherToken, 403},
      {"every user's files", "prefix=sendfiles%2F&delimiter=%2F", s_token, 403},
      {"the whole bucket", "prefix=&delimiter=%2F", s_token, 403},
      {"a prefix that is not a folder", "prefix=" + percentEncode(root + "lp"), s_token, 400},
      {"another delimiter", "prefix=" + percentEncode(root) + "&delimiter=_", s_token, 400},
      {"a page size that is not a number", "prefix=" + percentEncode(root) + "&maxResults=-1", s_token, 400},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(list(c.query, c.token)->status, c.status);
  }
}

}  // namespace
}  // namespace vexlo::localcloud
