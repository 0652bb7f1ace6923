// Storage objects that expire, and listing a folder the way the SDK's listAll
// walks it, through CloudCore with a hand-moved clock.

#include <gtest/gtest.h>

#include <optional>

#include "cloud_test_support.h"

namespace vexlo::localcloud {
namespace {

// One CoreHarness serves every test in the suite, so uploads, accounts and clock moves made by one
// test remain for the tests after it.
class StorageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_cloud = new CoreHarness("storage");
    // s_uid is the store user's ID. The other account plays the second user in the ownership
    // checks.
    s_token = s_cloud->signUp("store@example.com");
    s_uid = s_cloud->uidOf(s_token);
    s_otherToken = s_cloud->signUp("other@example.com");
  }
  static void TearDownTestSuite() {
    delete s_cloud;
    s_cloud = nullptr;
  }

  // Sends a multipart/related upload with boundary "b": a JSON metadata part, then a text part
  // "hello", closed by "--b--". The object name is percent-encoded into the name query parameter.
  static std::shared_ptr<FakeChannel> upload(const std::string& name, const std::string& metadata,
                                             const std::string& token = s_token) {
    const std::string body = "--b\r\nContent-Type: application/json\r\n\r\n" + metadata +
                             "\r\n--b\r\nContent-Type: text/plain\r\n\r\nhello\r\n--b--";
    return s_cloud->call("POST", "/v0/b/bucket/o?name=" + percentEncode(name), body,
                         {{"Authorization", "Bearer " + token},
                          {"X-Goog-Upload-Protocol", "multipart"},
                          {"Content-Type", "multipart/related; boundary=b"}});
  }
  // With nullopt no Authorization header is sent, as when a phone opens a tokened download URL.
  static std::shared_ptr<FakeChannel> get(const std::string& name, const std::string& query,
                                          const std::optional<std::string>& token = s_token) {
    std::map<std::string, std::string> headers;
    if (token) headers["Authorization"] = "Bearer " + *token;
    return s_cloud->call("GET", "/v0/b/bucket/o/" + percentEncode(name) + query, "", headers);
  }
  static std::shared_ptr<FakeChannel> list(const std::string& query, const std::string& token = s_token) {
    return s_cloud->call("GET", "/v0/b/bucket/o?" + query, "", {{"Authorization", "Bearer " + token}});
  }
  // A timestamp this many seconds after the harness clock. The LL literal keeps the product in
  // long long, so large second counts do not overflow int.
  static std::string in(int seconds) { return formatMicros(s_cloud->nowMicros() + seconds * 1000000LL); }

  // ID tokens expire with the hand-moved clock: a fresh one after each move.
  static void advance(int seconds) {
    s_cloud->advanceSeconds(seconds);
    // Both tokens are replaced because the ones from before the move may have expired with the
    // clock.
    s_token = signIn("store@example.com");
    s_otherToken = signIn("other@example.com");
  }
  static std::string signIn(const std::string& email) {
    auto r = s_cloud->accounts("signInWithPassword",
                               Json{{"email", email}, {"password", "secret1"}, {"returnSecureToken", true}}.dump());
    // An empty string if the response has no idToken.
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
  // The boundary cases show the expiry instant itself is refused: 3599 seconds later still gives
  // 200, 3600 gives 404.
  const std::vector<Case> cases{
      {"no expiry, just uploaded", R"({"contentType":"text/plain"})", 0, 200},
      {"no expiry, a year later", R"({"contentType":"text/plain"})", 365 * 86400, 200},
      {"other metadata only", R"({"metadata":{"kind":"debug"}})", 365 * 86400, 200},
      {"a second before the expiry", inAnHour, 3599, 200},
      {"at the expiry", inAnHour, 3600, 404},
      {"a day after the expiry", inAnHour, 3600 + 86400, 404},
      {"an expiry already past at upload", R"({"metadata":{"expireAt":"2001-01-01T00:00:00.000Z"}})", 0, 404},
  };
  // The counter gives each case a new object name under the store user's own sendfiles/<uid>/p/
  // folder.
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "sendfiles/" + s_uid + "/p/" + std::to_string(++n) + "_a.txt";
    std::string metadata = c.metadata;
    // Ten characters, the length of IN_AN_HOUR, are replaced by a time computed just before the
    // upload. laterSeconds is therefore counted from about the moment of upload.
    if (const auto at = metadata.find("IN_AN_HOUR"); at != std::string::npos) metadata.replace(at, 10, in(3600));
    auto stored = upload(name, metadata);
    ASSERT_EQ(stored->status, 200) << stored->body;
    // The download token from the upload response, used below without any Authorization header.
    const std::string token = Json::parse(stored->body)["downloadTokens"];
    // Called even for 0 seconds, which still signs both users in again.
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
    // Each case deletes its object, so the owner's delete must still succeed after expiry.
    EXPECT_EQ(
        s_cloud->call("DELETE", "/v0/b/bucket/o/" + percentEncode(name), "", {{"Authorization", "Bearer " + s_token}})
            ->status,
        204);
  }
}

TEST_F(StorageTest, AnExpiryThatDoesNotParseIsRefusedAtUpload) {
  // A word, month 13, a space instead of T, and an empty string. Each must be refused with 400
  // before anything is stored.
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
  // "lp1-x.txt" sorts before "lp1/" because '-' comes before '/' in ASCII. The paged order below
  // depends on this.
  for (const std::string name : {"lp1/1_a.txt", "lp1/2_b.txt", "lp2/3_c.txt", "top.txt", "lp1-x.txt"}) {
    ASSERT_EQ(upload(root + name, "{}")->status, 200);
  }
  // "<uid>x" is a different first segment from "<uid>", so the upload falls outside the uploader's
  // own tree and is refused.
  ASSERT_EQ(upload("sendfiles/" + s_uid + "x/y.txt", "{}")->status, 403);

  // With delimiter "/" (%2F), only direct files come back as items, and each subfolder comes back
  // once as a prefix.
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
  // maxResults=1 gives one entry per page, either an item or a prefix. The cap of ten pages stops
  // the loop if nextPageToken never ends.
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
  // Paging yields files and folders in one name order, interleaved, while the single unpaged
  // response lists items and prefixes separately.
  EXPECT_EQ(paged, (std::vector<std::string>{root + "lp1-x.txt", root + "lp1/", root + "lp2/", root + "top.txt"}));

  auto inner = list("prefix=" + percentEncode(root + "lp1/") + "&delimiter=%2F");
  ASSERT_EQ(inner->status, 200);
  EXPECT_EQ(Json::parse(inner->body)["items"].size(), 2u);

  // 403 marks scopes beyond the caller's own folder. 400 marks a malformed request: a prefix not
  // ending in "/", a delimiter other than "/", or a negative page size.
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

// A Firestore value for the few shapes these documents hold: text, true/false, a list of texts.
Json firestoreValue(const Json& v) {
  // Any other value is read as a string.
  if (v.is_boolean()) return Json{{"booleanValue", v.get<bool>()}};
  if (v.is_array()) {
    Json values = Json::array();
    for (const Json& item : v) values.push_back(firestoreValue(item));
    return Json{{"arrayValue", {{"values", values}}}};
  }
  return Json{{"stringValue", v.get<std::string>()}};
}

// Builds one commit "update" write, converting each top-level field with firestoreValue.
Json documentWrite(const std::string& path, const Json& fields) {
  Json out = Json::object();
  for (auto it = fields.begin(); it != fields.end(); ++it) out[it.key()] = firestoreValue(it.value());
  return Json{{"update", {{"name", kTestDb + "/documents/" + path}, {"fields", out}}}};
}

// The owner's desktop fetches a team member's attachment to run the member's message, through the
// project document the storage rules consult; nobody else gains access by it.
TEST_F(StorageTest, ATeamOwnerReadsAndDeletesOnlyItsMembersAttachments) {
  // The member is the "other" account from the suite setup. Mate and stranger are new accounts.
  const std::string member = s_cloud->uidOf(s_otherToken);
  const std::string mateToken = s_cloud->signUp("mate@example.com");
  const std::string strangerToken = s_cloud->signUp("stranger@example.com");
  const std::string mate = s_cloud->uidOf(mateToken), stranger = s_cloud->uidOf(strangerToken);
  // Every commit in this test must succeed, or the access checks below prove nothing.
  auto commit = [](const std::vector<Json>& writes, const std::string& token) {
    auto r = s_cloud->unary("commit", Json{{"writes", writes}}.dump(), token);
    EXPECT_EQ(r->status, 200) << r->body;
  };
  // The team project starts with its owner as its only member and carries the invite code that
  // join requests must name.
  Json team = {{"userId", s_uid},  {"teamOwnerUid", s_uid}, {"name", "Crew"},
               {"teamMode", true}, {"members", {s_uid}},    {"inviteCode", "CREW22"}};
  commit({documentWrite("projects/crew", team),
          documentWrite("teamInvites/CREW22", {{"projectId", "crew"}, {"ownerUid", s_uid}, {"type", "link"}})},
         s_token);
  // Each member comes in by an approved join request, as the policy asks.
  for (const auto& [uid, token] : {std::pair{member, s_otherToken}, std::pair{mate, mateToken}}) {
    Json request = {{"projectId", "crew"},
                    {"inviteCode", "CREW22"},
                    {"requesterUid", uid},
                    {"requesterName", "M"},
                    {"status", "pending"}};
    // The requester writes its own pending request. The owner then approves it and adds the member
    // in one commit that names the request in joinRequestId. team keeps its members across passes,
    // so the second commit lists all three.
    commit({documentWrite("teamJoinRequests/join-" + uid, request)}, token);
    request["status"] = "approved";
    team["members"].push_back(uid);
    team["joinRequestId"] = "join-" + uid;
    commit({documentWrite("teamJoinRequests/join-" + uid, request), documentWrite("projects/crew", team)}, s_token);
  }
  // A project owned by the stranger, with no team, used to host "elsewhere".
  commit({documentWrite("projects/theirs", {{"userId", stranger}, {"name", "Theirs"}})}, strangerToken);

  const std::string attachment = "attachments/" + member + "/crew/1_shot.png";
  const std::string elsewhere = "attachments/" + member + "/theirs/2_shot.png";
  ASSERT_EQ(upload(attachment, "{}", s_otherToken)->status, 200);
  ASSERT_EQ(upload(elsewhere, "{}", s_otherToken)->status, 200);

  // The owner reads only a member's file under the owner's own team project. Another member is
  // refused, and so are the wrong project, a missing project, an empty or ".." project segment,
  // and a path too short to match any rule. A NUL in the name gives 400 instead.
  const struct {
    const char* name;
    std::string object;
    std::string token;
    int status;
  } reads[] = {
      {"the owner", attachment, s_token, 200},
      {"the member who uploaded it", attachment, s_otherToken, 200},
      {"another member", attachment, mateToken, 403},
      {"someone outside the team", attachment, strangerToken, 403},
      {"the owner, under a stranger's project", elsewhere, s_token, 403},
      {"the owner, under a project that does not exist", "attachments/" + member + "/gone/1_shot.png", s_token, 403},
      {"the owner, with no project segment", "attachments/" + member + "//1_shot.png", s_token, 403},
      {"the owner, with a dot-dot project", "attachments/" + member + "/../crew/1_shot.png", s_token, 403},
      {"the owner, a path too short for any rule", "attachments", s_token, 403},
      {"the owner, a name holding a NUL", "attachments/" + member + std::string("/crew\0/x", 8), s_token, 400},
  };
  for (const auto& c : reads) {
    SCOPED_TRACE(c.name);
    auto r = get(c.object, "?alt=media", c.token);
    EXPECT_EQ(r->status, c.status) << r->body;
    if (c.status == 200) {
      EXPECT_EQ(r->body, "hello");
    }
  }
  EXPECT_EQ(upload(attachment, "{}", s_token)->status, 403) << "the owner reads the member's file, never replaces it";
  // Reading is granted per object. The owner cannot list the member's project folder.
  EXPECT_EQ(list("prefix=" + percentEncode("attachments/" + member + "/crew/") + "&delimiter=%2F")->status, 403);

  auto remove = [](const std::string& name, const std::string& token) {
    return s_cloud->call("DELETE", "/v0/b/bucket/o/" + percentEncode(name), "", {{"Authorization", "Bearer " + token}})
        ->status;
  };
  // Another member cannot delete, and the owner cannot delete outside its own project. The owner's
  // delete of the team attachment succeeds, after which even the uploader gets 404.
  EXPECT_EQ(remove(attachment, mateToken), 403);
  EXPECT_EQ(remove(elsewhere, s_token), 403);
  EXPECT_EQ(remove(attachment, s_token), 204);
  EXPECT_EQ(get(attachment, "?alt=media", s_otherToken)->status, 404);
}

}  // namespace
}  // namespace vexlo::localcloud
