// Request-level behaviour of the cloud without sockets: the query leaks and
// account takeover that hostile callers tried, and streams outliving their token.

#include "cloud_core.h"

#include <gtest/gtest.h>

#include "cloud_test_support.h"
#include "sqlite_db.h"

namespace vexlo::localcloud {
namespace {

// Returns fieldFilter JSON as text; callers drop its opening brace with substr(1) to splice its
// members into another object.
std::string field(const std::string& path, const std::string& op, const Json& value) {
  return Json{{"fieldFilter", {{"field", {{"fieldPath", path}}}, {"op", op}, {"value", value}}}}.dump();
}

// A commit body writing projects/<id> owned by owner with a path containing "secret", the word the
// tests look for in answers.
std::string commitProject(const std::string& id, const std::string& owner) {
  return R"({"writes":[{"update":{"name":")" + kTestDb + "/documents/projects/" + id +
         R"(","fields":{"userId":{"stringValue":")" + owner + R"("},"path":{"stringValue":"/home/a/secret"}}}}]})";
}

TEST(CloudCoreQueries, TheTwoLeakingQueriesAreRefusedAndNothingUnreadableIsReturned) {
  CoreHarness cloud("leaks");
  const std::string tokenA = cloud.signUp("a@example.com");
  const std::string tokenB = cloud.signUp("b@example.com");
  const std::string uidA = cloud.uidOf(tokenA), uidB = cloud.uidOf(tokenB);
  // A stores a project it owns; the next commit adds an invite and a pending join request by A for
  // that project, data B must never see.
  ASSERT_EQ(cloud.unary("commit", commitProject("pa", uidA), tokenA)->status, 200);
  ASSERT_EQ(cloud
                .unary("commit",
                       R"({"writes":[{"update":{"name":")" + kTestDb +
                           R"(/documents/teamInvites/INV1","fields":{"projectId":{"stringValue":"pa"},)"
                           R"("ownerUid":{"stringValue":")" +
                           uidA + R"("}}}},{"update":{"name":")" + kTestDb +
                           R"(/documents/teamJoinRequests/j1","fields":{"projectId":{"stringValue":"pa"},)"
                           R"("inviteCode":{"stringValue":"INV1"},"requesterUid":{"stringValue":")" +
                           uidA + R"("},"status":{"stringValue":"pending"}}}}]})",
                       tokenA)
                ->status,
            200);
  // Every query here runs as B.
  auto query = [&](const std::string& collection, const std::string& where) {
    return cloud.unary(
        "runQuery", R"({"structuredQuery":{"from":[{"collectionId":")" + collection + R"("}],"where":)" + where + "}}",
        tokenB);
  };
  // Once a unaryFilter beside a fieldFilter: the policy read one, the matcher the other.
  const std::string unaryAndField = R"({"unaryFilter":{"field":{"fieldPath":"userId"},"op":"IS_NOT_NULL"},)" +
                                    field("userId", "EQUAL", {{"stringValue", uidB}}).substr(1);
  auto leak1 = query("projects", unaryAndField);
  EXPECT_EQ(leak1->status, 400) << leak1->body;
  EXPECT_EQ(leak1->body.find("secret"), std::string::npos);
  // Once a compositeFilter beside a fieldFilter inside an AND.
  const std::string compositeAndField =
      R"({"compositeFilter":{"op":"AND","filters":[{"compositeFilter":{"op":"OR","filters":[)" +
      field("status", "EQUAL", {{"stringValue", "pending"}}) + "]}," +
      field("requesterUid", "EQUAL", {{"stringValue", uidB}}).substr(1) + "]}}";
  auto leak2 = query("teamJoinRequests", compositeAndField);
  EXPECT_EQ(leak2->status, 400) << leak2->body;
  EXPECT_EQ(leak2->body.find(uidA), std::string::npos);
  // The well-formed forms answer B with B's own documents only.
  auto own = query("projects", field("userId", "EQUAL", {{"stringValue", uidB}}));
  EXPECT_EQ(own->status, 200);
  EXPECT_EQ(own->body.find("secret"), std::string::npos);
  // B asking for A's projects by userId is refused with 403.
  auto others = query("projects", field("userId", "EQUAL", {{"stringValue", uidA}}));
  EXPECT_EQ(others->status, 403);
}

TEST(CloudCoreCodes, ListingNeedsTheSecretAndCodesExpireAndWorkOnce) {
  CoreHarness cloud("codes");
  cloud.signUp("c@example.com");
  const std::string listing = "/emulator/v1/projects/vexlo-local/oobCodes";
  // The code is requested with a capitalised address and then found under the lowercase one, so
  // the email matches regardless of case.
  auto reset = [&] {
    auto r = cloud.accounts("sendOobCode", R"({"requestType":"PASSWORD_RESET","email":"C@example.com"})");
    EXPECT_EQ(r->status, 200) << r->body;
    return cloud.core().pendingActions("c@example.com").back();
  };
  const PendingAction first = reset();
  EXPECT_EQ(first.requestType, "PASSWORD_RESET");
  EXPECT_NE(first.link.find("oobCode=" + first.oobCode), std::string::npos);

  // No header, a plain bearer word, and the admin secret with one extra character appended must
  // all be refused for both listing and clearing.
  for (const std::string& header :
       std::vector<std::string>{"", "Bearer owner", "Bearer " + cloud.adminSecret() + "x"}) {
    SCOPED_TRACE(header);
    std::map<std::string, std::string> headers;
    if (!header.empty()) headers["Authorization"] = header;
    EXPECT_EQ(cloud.call("GET", listing, "", headers)->status, 403);
    EXPECT_EQ(cloud.call("DELETE", listing, "", headers)->status, 403);
  }
  // Only the exact admin secret lists the pending codes.
  auto listed = cloud.call("GET", listing, "", {{"Authorization", "Bearer " + cloud.adminSecret()}});
  ASSERT_EQ(listed->status, 200);
  EXPECT_NE(listed->body.find(first.oobCode), std::string::npos);

  // Works once, through the link the host shows.
  auto applied =
      cloud.call("GET", "/emulator/action?mode=resetPassword&oobCode=" + first.oobCode + "&newPassword=fresh-pw");
  EXPECT_EQ(applied->status, 200);
  EXPECT_EQ(applied->header("X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(cloud.call("GET", "/emulator/action?mode=resetPassword&oobCode=" + first.oobCode + "&newPassword=other-pw")
                ->status,
            400);
  EXPECT_EQ(cloud.accounts("signInWithPassword", R"({"email":"c@example.com","password":"fresh-pw"})")->status, 200);

  // A reset code lasts an hour.
  const PendingAction late = reset();
  // 3601 seconds is one second past an hour, so the pending list is empty and the code answers
  // EXPIRED_OOB_CODE.
  cloud.advanceSeconds(3601);
  EXPECT_TRUE(cloud.core().pendingActions("c@example.com").empty());
  auto expired = cloud.accounts("resetPassword", Json{{"oobCode", late.oobCode}, {"newPassword", "late-pw"}}.dump());
  EXPECT_EQ(expired->status, 400);
  EXPECT_NE(expired->body.find("EXPIRED_OOB_CODE"), std::string::npos);
}

// Changing the password, by a reset code or by the signed-in user, signs out
// every session that signed in before: their ID tokens stop counting for the
// account calls and their refresh tokens answer TOKEN_EXPIRED, which the SDK
// takes as "sign out". The session that changed it carries on.
TEST(CloudCoreSessions, APasswordChangeSignsOutEveryEarlierSession) {
  const char* ways[] = {"reset code", "update"};
  // Each way runs in its own fresh harness.
  for (const std::string way : ways) {
    SCOPED_TRACE(way);
    CoreHarness cloud("sessions");
    cloud.signUp("e@example.com");
    auto signIn = [&](const std::string& password) {
      auto r = cloud.accounts("signInWithPassword", Json{{"email", "e@example.com"}, {"password", password}}.dump());
      return r->status == 200 ? Json::parse(r->body) : Json();
    };
    // Both probes return "ok" on 200, otherwise the error message from the body.
    auto lookup = [&](const Json& session) {
      auto r = cloud.accounts("lookup", Json{{"idToken", session["idToken"]}}.dump());
      return r->status == 200 ? std::string("ok") : Json::parse(r->body)["error"]["message"].get<std::string>();
    };
    auto refresh = [&](const Json& session) {
      auto r = cloud.call("POST", "/securetoken.googleapis.com/v1/token?key=k",
                          "grant_type=refresh_token&refresh_token=" + session["refreshToken"].get<std::string>());
      return r->status == 200 ? std::string("ok") : Json::parse(r->body)["error"]["message"].get<std::string>();
    };
    const Json phone = signIn("secret1");
    const Json desktop = signIn("secret1");
    ASSERT_TRUE(phone.is_object() && desktop.is_object());
    // Moves the clock on so both sign-ins are older than the password change.
    cloud.advanceSeconds(2);
    Json changer;
    if (way == "reset code") {
      ASSERT_EQ(cloud.accounts("sendOobCode", R"({"requestType":"PASSWORD_RESET","email":"e@example.com"})")->status,
                200);
      const std::string code = cloud.core().pendingActions("e@example.com").back().oobCode;
      ASSERT_EQ(cloud.accounts("resetPassword", Json{{"oobCode", code}, {"newPassword", "secret2"}}.dump())->status,
                200);
      // For a reset, the session that carries on is a new sign-in with the new password.
      changer = signIn("secret2");
    } else {
      auto r = cloud.accounts(
          "update", Json{{"idToken", desktop["idToken"]}, {"password", "secret2"}, {"returnSecureToken", true}}.dump());
      ASSERT_EQ(r->status, 200) << r->body;
      // The update returns new tokens for the changer, while desktop's old ID token expires.
      changer = Json::parse(r->body);
      EXPECT_EQ(lookup(desktop), "TOKEN_EXPIRED");
    }
    EXPECT_EQ(lookup(phone), "TOKEN_EXPIRED");
    EXPECT_EQ(refresh(phone), "TOKEN_EXPIRED");
    EXPECT_EQ(refresh(phone), "INVALID_REFRESH_TOKEN") << "the revoked token is used up";
    EXPECT_EQ(refresh(desktop), "TOKEN_EXPIRED");
    EXPECT_EQ(lookup(changer), "ok");
    EXPECT_EQ(refresh(changer), "ok");
    // The old password no longer signs in.
    EXPECT_FALSE(signIn("secret1").is_object());
    EXPECT_TRUE(signIn("secret2").is_object());
  }
}

// A silent 200 would tell the caller the address changed.
TEST(CloudCoreSessions, AnEmailChangeIsRefusedAndChangesNothing) {
  CoreHarness cloud("email-change");
  const std::string token = cloud.signUp("f@example.com");
  // Asks to change both email and password in one update.
  auto r =
      cloud.accounts("update", Json{{"idToken", token}, {"email", "g@example.com"}, {"password", "other1"}}.dump());
  EXPECT_EQ(r->status, 400);
  EXPECT_NE(r->body.find("OPERATION_NOT_ALLOWED"), std::string::npos) << r->body;
  auto account = cloud.accounts("lookup", Json{{"idToken", token}}.dump());
  ASSERT_EQ(account->status, 200) << account->body;
  EXPECT_EQ(Json::parse(account->body)["users"][0]["email"], "f@example.com");
  // The original password still signs in, so the password part was not applied either.
  EXPECT_EQ(
      cloud.accounts("signInWithPassword", Json{{"email", "f@example.com"}, {"password", "secret1"}}.dump())->status,
      200);
}

// Refresh tokens stored before revocation was recorded still work after the upgrade.
TEST(CloudCoreSessions, ADatabaseFromBeforeKeepsItsSessions) {
  // The process id in the name keeps concurrent runs apart.
  const auto dir = std::filesystem::temp_directory_path() / ("vexlo-core-upgrade-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  {
    auto db = SqliteDb::open(dir / "old.db");
    ASSERT_TRUE(db.ok()) << db.error();
    // The first open has already created the tables; this replaces refresh_tokens with a
    // two-column table and one row, and the block's end closes the database.
    ASSERT_TRUE((*db)
                    ->exec("DROP TABLE refresh_tokens; CREATE TABLE refresh_tokens(token_hash TEXT PRIMARY KEY, uid "
                           "TEXT NOT NULL); INSERT INTO refresh_tokens VALUES('h1', 'u1');")
                    .ok());
  }
  // Reopening is expected to add the revoked column, with 0 for the existing row.
  auto db = SqliteDb::open(dir / "old.db");
  ASSERT_TRUE(db.ok()) << db.error();
  Statement st = (*db)->prepare("SELECT uid, revoked FROM refresh_tokens WHERE token_hash = 'h1'");
  ASSERT_TRUE(st.step());
  EXPECT_EQ(st.text(0), "u1");
  EXPECT_EQ(st.integer(1), 0);
  // Closes the database before its directory is removed.
  db->reset();
  std::filesystem::remove_all(dir);
}

TEST(CloudCoreStreams, AListenStreamEndsWhenItsTokenExpires) {
  CoreHarness cloud("expiry");
  const std::string token = cloud.signUp("d@example.com");
  const std::string path = "/google.firestore.v1.Firestore/Listen/channel";
  // Opens a Listen session with an auth header; the session id comes back in a response header.
  auto open = cloud.call("POST", path + "?VER=8&RID=1", forwardBody({}, 0, "Authorization:Bearer " + token + "\r\n"));
  const std::string sid = open->header("X-HTTP-Session-Id");
  auto back = cloud.call("GET", path + "?VER=8&RID=rpc&SID=" + sid + "&AID=0&TYPE=xmlhttp&CI=0");
  ASSERT_TRUE(back->started);
  // A tick with a fresh token leaves the stream open.
  cloud.core().tick();
  EXPECT_FALSE(back->ended) << "a fresh token keeps the stream open";
  // An hour later the token has expired, and the next tick ends the stream with UNAUTHENTICATED.
  cloud.advanceSeconds(3600);
  cloud.core().tick();
  EXPECT_TRUE(back->ended);
  EXPECT_NE(back->body.find("UNAUTHENTICATED"), std::string::npos) << back->body;
  // The client's next request learns the session is gone and reconnects.
  EXPECT_EQ(cloud.call("POST", path + "?VER=8&RID=2&SID=" + sid, forwardBody({}))->status, 400);
}

}  // namespace
}  // namespace vexlo::localcloud
