// Request-level behaviour of the cloud without sockets: the query leaks and
// account takeover that hostile callers tried, and streams outliving their token.

#include "cloud_core.h"

#include <gtest/gtest.h>

#include "cloud_test_support.h"

namespace vexlo::localcloud {
namespace {

std::string field(const std::string& path, const std::string& op, const Json& value) {
  return Json{{"fieldFilter", {{"field", {{"fieldPath", path}}}, {"op", op}, {"value", value}}}}.dump();
}

std::string commitProject(const std::string& id, const std::string& owner) {
  return R"({"writes":[{"update":{"name":")" + kTestDb + "/documents/projects/" + id +
         R"(","fields":{"userId":{"stringValue":")" + owner + R"("},"path":{"stringValue":"/home/a/secret"}}}}]})";
}

TEST(CloudCoreQueries, TheTwoLeakingQueriesAreRefusedAndNothingUnreadableIsReturned) {
  CoreHarness cloud("leaks");
  const std::string tokenA = cloud.signUp("a@example.com");
  const std::string tokenB = cloud.signUp("b@example.com");
  const std::string uidA = cloud.uidOf(tokenA), uidB = cloud.uidOf(tokenB);
  ASSERT_EQ(cloud.unary("commit", commitProject("pa", uidA), tokenA)->status, 200);
  ASSERT_EQ(cloud
                .unary("commit",
                       R"({"writes":[{"update":{"name":")" + kTestDb +
                           R"(/documents/teamJoinRequests/j1","fields":{"projectId":{"stringValue":"pa"},)"
                           R"("requesterUid":{"stringValue":")" +
                           uidA + R"("},"status":{"stringValue":"pending"}}}}]})",
                       tokenA)
                ->status,
            200);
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
  auto others = query("projects", field("userId", "EQUAL", {{"stringValue", uidA}}));
  EXPECT_EQ(others->status, 403);
}

TEST(CloudCoreCodes, ListingNeedsTheSecretAndCodesExpireAndWorkOnce) {
  CoreHarness cloud("codes");
  cloud.signUp("c@example.com");
  const std::string listing = "/emulator/v1/projects/vexlo-local/oobCodes";
  auto reset = [&] {
    auto r = cloud.accounts("sendOobCode", R"({"requestType":"PASSWORD_RESET","email":"C@example.com"})");
    EXPECT_EQ(r->status, 200) << r->body;
    return cloud.core().pendingActions("c@example.com").back();
  };
  const PendingAction first = reset();
  EXPECT_EQ(first.requestType, "PASSWORD_RESET");
  EXPECT_NE(first.link.find("oobCode=" + first.oobCode), std::string::npos);

  for (const std::string& header :
       std::vector<std::string>{"", "Bearer owner", "Bearer " + cloud.adminSecret() + "x"}) {
    SCOPED_TRACE(header);
    std::map<std::string, std::string> headers;
    if (!header.empty()) headers["Authorization"] = header;
    EXPECT_EQ(cloud.call("GET", listing, "", headers)->status, 403);
    EXPECT_EQ(cloud.call("DELETE", listing, "", headers)->status, 403);
  }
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
  cloud.advanceSeconds(3601);
  EXPECT_TRUE(cloud.core().pendingActions("c@example.com").empty());
  auto expired = cloud.accounts("resetPassword", Json{{"oobCode", late.oobCode}, {"newPassword", "late-pw"}}.dump());
  EXPECT_EQ(expired->status, 400);
  EXPECT_NE(expired->body.find("EXPIRED_OOB_CODE"), std::string::npos);
}

TEST(CloudCoreStreams, AListenStreamEndsWhenItsTokenExpires) {
  CoreHarness cloud("expiry");
  const std::string token = cloud.signUp("d@example.com");
  const std::string path = "/google.firestore.v1.Firestore/Listen/channel";
  auto open = cloud.call("POST", path + "?VER=8&RID=1", forwardBody({}, 0, "Authorization:Bearer " + token + "\r\n"));
  const std::string sid = open->header("X-HTTP-Session-Id");
  auto back = cloud.call("GET", path + "?VER=8&RID=rpc&SID=" + sid + "&AID=0&TYPE=xmlhttp&CI=0");
  ASSERT_TRUE(back->started);
  cloud.core().tick();
  EXPECT_FALSE(back->ended) << "a fresh token keeps the stream open";
  cloud.advanceSeconds(3600);
  cloud.core().tick();
  EXPECT_TRUE(back->ended);
  EXPECT_NE(back->body.find("UNAUTHENTICATED"), std::string::npos) << back->body;
  // The client's next request learns the session is gone and reconnects.
  EXPECT_EQ(cloud.call("POST", path + "?VER=8&RID=2&SID=" + sid, forwardBody({}))->status, 400);
}

}  // namespace
}  // namespace vexlo::localcloud
