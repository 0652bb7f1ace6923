// Wrongly typed and wrongly shaped requests, endpoint by endpoint: each is
// answered with a 4xx (or an INVALID_ARGUMENT message on a WebChannel stream)
// and the server goes on serving.

#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "cloud_test_support.h"
#include "localcloud/server.h"

namespace vexlo::localcloud {
namespace {

// One table row: a label shown through SCOPED_TRACE and the raw request body, sent exactly as
// written.
struct Case {
  const char* name;
  std::string body;
};

// Builds depth copies of open, then inner, then depth copies of close; nested(2, "[", "", "]")
// gives "[[]]". The 20000-deep tables use it to build bodies nested far deeper than any real
// request, which must still be answered with a 4xx.
std::string nested(int depth, const std::string& open, const std::string& inner, const std::string& close) {
  std::string out;
  for (int i = 0; i < depth; ++i) out += open;
  out += inner;
  for (int i = 0; i < depth; ++i) out += close;
  return out;
}

// A Firestore map value nesting `depth` maps.
std::string deepMapValue(int depth) {
  // Each level opens three braces and closes them with "}}}", with a null value innermost:
  // deepMapValue(1) is {"mapValue":{"fields":{"a":{"nullValue":null}}}}.
  return nested(depth, R"({"mapValue":{"fields":{"a":)", R"({"nullValue":null})", "}}}");
}

// One CoreHarness is shared by every test in the suite, so accounts and documents made by one test
// stay visible to the next; s_token and s_uid belong to the single owner signed up at start.
class HostileInput : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Allocated here and deleted in TearDownTestSuite, because static members outlive each test's
    // fixture object.
    s_cloud = new CoreHarness("hostile");
    s_token = s_cloud->signUp("owner@example.com");
    s_uid = s_cloud->uidOf(s_token);
  }
  static void TearDownTestSuite() {
    delete s_cloud;
    s_cloud = nullptr;
  }
  // The server still answers a well-formed request after each bad one.
  static void expectStillServing() {
    // A lookup with the owner's real idToken is the probe: a 200 shows the auth endpoint still
    // works after the bad bodies before it.
    auto r = s_cloud->accounts("lookup", Json{{"idToken", s_token}}.dump());
    EXPECT_EQ(r->status, 200) << r->body;
  }
  // For example, doc("users/u/x") yields kTestDb followed by "/documents/users/u/x".
  static std::string doc(const std::string& path) { return kTestDb + "/documents/" + path; }

  static CoreHarness* s_cloud;
  static std::string s_token;
  static std::string s_uid;
};
CoreHarness* HostileInput::s_cloud = nullptr;
std::string HostileInput::s_token;
std::string HostileInput::s_uid;

TEST_F(HostileInput, AuthEndpointsAnswerWrongTypesWith400) {
  // Keyed by accounts operation. std::map visits keys in sorted order, so requests go out by
  // operation name, not in the order written. Each body is either valid JSON with a field of the
  // wrong type or not JSON at all.
  const std::map<std::string, std::vector<Case>> table{
      {"signUp",
       {{"email as a number", R"({"email":1})"},
        {"password as an object", R"({"email":"x@example.com","password":{}})"},
        {"displayName as a list", R"({"email":"y@example.com","password":"secret1","displayName":[]})"},
        {"a list, not an object", "[]"},
        {"not JSON", "{email"},
        {"nested 20000 deep", nested(20000, R"({"a":)", "1", "}")}}},
      {"signInWithPassword", {{"email as an object", R"({"email":{},"password":"x"})"}}},
      {"lookup",
       {{"idToken as an object", R"({"idToken":{"a":1}})"},
        {"idToken as a number", R"({"idToken":5})"},
        {"nested lists 20000 deep", nested(20000, "[", "", "]")}}},
      {"sendOobCode",
       {{"requestType as a number", R"({"requestType":5})"},
        {"email as a list", R"({"requestType":"PASSWORD_RESET","email":[1]})"},
        {"idToken as a boolean", R"({"requestType":"VERIFY_EMAIL","idToken":true})"}}},
      {"update",
       {{"displayName as a number", R"({"idToken":"x","displayName":5})"},
        {"oobCode as a number", R"({"oobCode":7})"},
        {"returnSecureToken as text", R"({"idToken":"x","returnSecureToken":"yes"})"}}},
      {"resetPassword",
       {{"oobCode as a number", R"({"oobCode":1})"},
        {"newPassword as an object", R"({"oobCode":"x","newPassword":{}})"}}},
      {"delete", {{"idToken as a list", R"({"idToken":[]})"}}},
  };
  for (const auto& [op, cases] : table) {
    for (const auto& c : cases) {
      // The trace names the operation and the case, so a failed expectation says which row
      // produced it.
      SCOPED_TRACE(op + ": " + c.name);
      auto r = s_cloud->accounts(op, c.body);
      EXPECT_EQ(r->status, 400) << r->body;
    }
  }
  // The third body is form-encoded, with a percent escape whose two characters are not hex digits.
  for (const char* body : {R"({"grant_type":1})", R"({"grant_type":"refresh_token","refresh_token":{}})",
                           "grant_type=refresh_token&refresh_token=%zz"}) {
    SCOPED_TRACE(body);
    auto r = s_cloud->call("POST", "/securetoken.googleapis.com/v1/token", body);
    EXPECT_EQ(r->status, 400) << r->body;
  }
  expectStillServing();
}

TEST_F(HostileInput, FirestoreUnaryCallsAnswerWrongShapesWith400) {
  // A document under the owner's own uid, so in the commit cases only the part named by each label
  // is malformed.
  const std::string name = doc("users/" + s_uid + "/things/t1");
  // Wraps one Write object in the writes array: write("{}") gives {"writes":[{}]}.
  auto write = [&](const std::string& update) { return R"({"writes":[)" + update + "]}"; };
  // The "maps 21 deep" row and the 20-deep commit after the loop together pin the nesting limit:
  // 20 levels pass, 21 are refused.
  const std::map<std::string, std::vector<Case>> table{
      {"commit",
       {{"writes as text", R"({"writes":"x"})"},
        {"a write as a number", R"({"writes":[1]})"},
        {"update as text", write(R"({"update":"x"})")},
        {"name as a number", write(R"({"update":{"name":5,"fields":{}}})")},
        {"delete as a number", write(R"({"delete":5})")},
        {"a field that is no value", write(R"({"update":{"name":")" + name + R"(","fields":{"a":5}}})")},
        {"a value with two types",
         write(R"({"update":{"name":")" + name + R"(","fields":{"a":{"stringValue":"x","integerValue":"1"}}}})")},
        {"an integer that is no number",
         write(R"({"update":{"name":")" + name + R"(","fields":{"a":{"integerValue":"12x"}}}})")},
        {"a boolean as text", write(R"({"update":{"name":")" + name + R"(","fields":{"a":{"booleanValue":"no"}}}})")},
        {"maps 21 deep", write(R"({"update":{"name":")" + name + R"(","fields":{"a":)" + deepMapValue(21) + "}}}")},
        {"maps 20000 deep",
         write(R"({"update":{"name":")" + name + R"(","fields":{"a":)" + deepMapValue(20000) + "}}}")},
        {"updateMask paths as text",
         write(R"({"update":{"name":")" + name + R"(","fields":{}},"updateMask":{"fieldPaths":"a"}})")},
        {"a transform without a path",
         write(R"({"update":{"name":")" + name + R"(","fields":{}},"updateTransforms":[{"fieldPath":5}]})")},
        {"increment by text",
         write(R"({"update":{"name":")" + name +
               R"(","fields":{}},"updateTransforms":[{"fieldPath":"n","increment":{"stringValue":"1"}}]})")},
        {"append a number",
         write(R"({"update":{"name":")" + name +
               R"(","fields":{}},"updateTransforms":[{"fieldPath":"n","appendMissingElements":5}]})")},
        {"currentDocument as a number",
         write(R"({"update":{"name":")" + name + R"(","fields":{}},"currentDocument":5})")}}},
      {"batchGet", {{"documents as text", R"({"documents":"x"})"}, {"a name as a number", R"({"documents":[5]})"}}},
      {"runQuery",
       {{"structuredQuery as a number", R"({"structuredQuery":5})"},
        {"from as text", R"({"structuredQuery":{"from":"x"}})"},
        {"collectionId as a number", R"({"structuredQuery":{"from":[{"collectionId":5}]}})"},
        {"limit as letters", R"({"structuredQuery":{"from":[{"collectionId":"c"}],"limit":"abc"}})"},
        {"limit wrapped letters", R"({"structuredQuery":{"from":[{"collectionId":"c"}],"limit":{"value":"abc"}}})"},
        {"limit negative", R"({"structuredQuery":{"from":[{"collectionId":"c"}],"limit":-1}})"},
        {"offset as text", R"({"structuredQuery":{"from":[{"collectionId":"c"}],"offset":"x"}})"},
        {"orderBy of numbers", R"({"structuredQuery":{"from":[{"collectionId":"c"}],"orderBy":[5]}})"},
        {"orderBy direction", R"({"structuredQuery":{"from":[{"collectionId":"c"}],"orderBy":[{"field":)"
                              R"({"fieldPath":"a"},"direction":"UP"}]}})"},
        {"cursor values as text", R"({"structuredQuery":{"from":[{"collectionId":"c"}],"startAt":{"values":"x"}}})"},
        {"cursor before as text",
         R"({"structuredQuery":{"from":[{"collectionId":"c"}],"endAt":{"values":[],"before":"yes"}}})"},
        {"where as a number", R"({"structuredQuery":{"from":[{"collectionId":"c"}],"where":5}})"}}},
  };
  for (const auto& [method, cases] : table) {
    for (const auto& c : cases) {
      SCOPED_TRACE(method + ": " + c.name);
      // Only runQuery gets a parent suffix, "/users/<uid>", so its query runs under the owner's
      // document; the other methods get an empty string.
      auto r = s_cloud->unary(method, c.body, s_token, method == "runQuery" ? "/users/" + s_uid : "");
      EXPECT_EQ(r->status, 400) << r->body;
      // The body must carry the INVALID_ARGUMENT status too, not only the HTTP code.
      EXPECT_NE(r->body.find("INVALID_ARGUMENT"), std::string::npos) << r->body;
    }
  }
  // The 20-deep limit itself is fine.
  auto deepest = s_cloud->unary(
      "commit", write(R"({"update":{"name":")" + name + R"(","fields":{"a":)" + deepMapValue(20) + "}}}"), s_token);
  EXPECT_EQ(deepest->status, 200) << deepest->body;
  expectStillServing();
}

// Opens a Listen or Write channel with `messages` in its first POST and returns
// what the back channel carries.
std::vector<Json> channelAnswers(CoreHarness& cloud, const std::string& kind, const std::vector<std::string>& messages,
                                 const std::string& token) {
  const std::string path = "/google.firestore.v1.Firestore/" + kind + "/channel";
  // The first POST opens a session and carries the given messages, with a header line holding the
  // bearer token.
  auto open = cloud.call("POST", path + "?VER=8&RID=1&CVER=22&t=1",
                         forwardBody(messages, 0, "Authorization:Bearer " + token + "\r\n"));
  EXPECT_EQ(open->status, 200) << open->body;
  // The session id from this header is needed for both the back-channel GET and the terminate
  // request below.
  const std::string sid = open->header("X-HTTP-Session-Id");
  // Reads what the server has queued on the session's back channel.
  auto back = cloud.call("GET", path + "?VER=8&RID=rpc&SID=" + sid + "&AID=0&TYPE=xmlhttp&CI=1");
  ChunkReader reader;
  // The whole body is fed at once. Each drained item is a JSON array of entries, and only element
  // 1 of each entry is kept as the answer.
  reader.feed(back->body);
  std::vector<Json> out;
  for (const Json& arrays : reader.drain()) {
    for (const Json& entry : arrays) out.push_back(entry[1]);
  }
  // Ends the session so each case leaves none open; the response is not checked.
  cloud.call("POST", path + "?SID=" + sid + "&TYPE=terminate");
  return out;
}

// Searches the serialized JSON of each answer, so the text may occur anywhere in it, as a key or
// as a value.
bool mentions(const std::vector<Json>& answers, const std::string& text) {
  for (const Json& a : answers) {
    if (a.dump().find(text) != std::string::npos) return true;
  }
  return false;
}

TEST_F(HostileInput, WebChannelMessagesOfTheWrongShapeAreRefusedOnTheStream) {
  const std::string parent = kTestDb + "/documents/users/" + s_uid;
  // 4294967296 is 2^32, one past the largest 32-bit unsigned value.
  const std::vector<Case> listen{
      {"targetId as text", R"({"addTarget":{"targetId":"x","documents":{"documents":[]}}})"},
      {"targetId too large", R"({"addTarget":{"targetId":4294967296,"documents":{"documents":[]}}})"},
      {"resumeToken as a number", R"({"addTarget":{"targetId":2,"resumeToken":5,"documents":{"documents":[]}}})"},
      {"parent as a number", R"({"addTarget":{"targetId":2,"query":{"parent":5}}})"},
      {"documents as text", R"({"addTarget":{"targetId":2,"documents":{"documents":"x"}}})"},
      {"a bad limit", R"({"addTarget":{"targetId":2,"query":{"parent":")" + parent +
                          R"(","structuredQuery":{"from":[{"collectionId":"c"}],"limit":"abc"}}}})"},
      {"a list", "[1,2]"},
      {"not JSON", "{"},
      {"nested 20000 deep", nested(20000, R"({"addTarget":)", "1", "}")},
      {"neither add nor remove", R"({"database":"x"})"},
  };
  for (const auto& c : listen) {
    SCOPED_TRACE(std::string("Listen: ") + c.name);
    // Each case opens its own channel, so one refused message cannot affect the next case.
    EXPECT_TRUE(mentions(channelAnswers(*s_cloud, "Listen", {c.body}, s_token), "INVALID_ARGUMENT"));
  }
  const std::vector<Case> write{
      {"writes as text", R"({"writes":"x"})"},
      {"a field that is no value",
       R"({"writes":[{"update":{"name":")" + doc("users/" + s_uid + "/a/b") + R"(","fields":{"a":1}}}]})"},
  };
  for (const auto& c : write) {
    SCOPED_TRACE(std::string("Write: ") + c.name);
    // An empty object goes first, so the malformed message is the second on the Write stream, not
    // the first.
    EXPECT_TRUE(mentions(channelAnswers(*s_cloud, "Write", {"{}", c.body}, s_token), "INVALID_ARGUMENT"));
  }
  expectStillServing();
}

TEST_F(HostileInput, WebChannelRequestsWithBadNumbersAreAnswered) {
  const std::string path = "/google.firestore.v1.Firestore/Listen/channel";
  // Opens a session with no messages, only to get a session id.
  auto open = s_cloud->call("POST", path + "?VER=8&RID=1", forwardBody({}));
  const std::string sid = open->header("X-HTTP-Session-Id");
  // ASSERT rather than EXPECT, because every request below needs the session id.
  ASSERT_FALSE(sid.empty());
  // The AID values are a bare minus sign, a number beyond the 64-bit range, and letters. Any
  // answer under 500 passes, so the check is only that the server answers rather than failing.
  for (const std::string query : {"&AID=-", "&AID=99999999999999999999", "&AID=x"}) {
    SCOPED_TRACE(query);
    auto r = s_cloud->call("POST", path + "?VER=8&RID=2&SID=" + sid + query, forwardBody({}, 0));
    EXPECT_LT(r->status, 500) << r->body;
  }
  // Form bodies with count and ofs fields. "count=1&ofs=0" is well formed, but it claims one
  // message and no message fields follow, so all four must be refused with 400.
  for (const std::string body : {"count=-1&ofs=0", "count=1&ofs=0", "count=99999999999&ofs=0", "count=1&ofs=x"}) {
    SCOPED_TRACE(body);
    auto r = s_cloud->call("POST", path + "?VER=8&RID=3&SID=" + sid, body);
    EXPECT_EQ(r->status, 400) << r->body;
  }
  expectStillServing();
}

TEST_F(HostileInput, StorageRefusesHeaderInjectionAndServesMediaAsDownloads) {
  // Builds a multipart/related body with boundary "b": a JSON metadata part, then a text/html part
  // holding the content, stored under the owner's sendfiles/<uid>/x.html.
  auto upload = [&](const std::string& metadata, const std::string& content) {
    const std::string body = "--b\r\nContent-Type: application/json\r\n\r\n" + metadata +
                             "\r\n--b\r\nContent-Type: text/html\r\n\r\n" + content + "\r\n--b--";
    return s_cloud->call("POST", "/v0/b/bucket/o?name=" + percentEncode("sendfiles/" + s_uid + "/x.html"), body,
                         {{"Authorization", "Bearer " + s_token},
                          {"X-Goog-Upload-Protocol", "multipart"},
                          {"Content-Type", "multipart/related; boundary=b"}});
  };
  // Each metadata value must be refused before anything is stored: line breaks inside a header
  // value, malformed media types, wrong JSON types, or nesting 20000 deep.
  const std::vector<Case> refused{
      {"CR LF in the content type", R"({"contentType":"text/html\r\nX-Injected: 1\r\nSet-Cookie: a=b"})"},
      {"a content type without a subtype", R"({"contentType":"text"})"},
      {"a content type with spaces", R"({"contentType":"text/ html"})"},
      {"contentType as a number", R"({"contentType":5})"},
      {"name as a list", R"({"name":[]})"},
      {"custom metadata of objects", R"({"metadata":{"a":{}}})"},
      {"metadata nested 20000 deep", nested(20000, R"({"a":)", "1", "}")},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    auto r = upload(c.body, "<script>alert(1)</script>");
    EXPECT_EQ(r->status, 400) << r->body;
  }
  // A valid HTML content type is accepted, so the script body is stored and can be read back.
  auto stored = upload(R"({"contentType":"text/html; charset=utf-8"})", "<script>alert(1)</script>");
  ASSERT_EQ(stored->status, 200) << stored->body;
  // alt=media returns the stored bytes themselves rather than the object's metadata.
  auto media = s_cloud->call("GET", "/v0/b/bucket/o/" + percentEncode("sendfiles/" + s_uid + "/x.html") + "?alt=media",
                             "", {{"Authorization", "Bearer " + s_token}});
  ASSERT_EQ(media->status, 200);
  // nosniff, an attachment disposition and a CSP sandbox together keep a browser from rendering
  // the stored script as a page.
  EXPECT_EQ(media->header("X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(media->header("Content-Disposition"), "attachment");
  EXPECT_NE(media->header("Content-Security-Policy").find("sandbox"), std::string::npos);
  expectStillServing();
}

TEST(HeaderSafety, ControlCharactersNeverReachAHeaderLine) {
  // A tab inside a value passes, while CR LF or NUL in the value, CR LF in the name, and an empty
  // name all fail.
  EXPECT_TRUE(headerFieldSafe("Content-Type", "text/plain; charset=utf-8\t"));
  EXPECT_FALSE(headerFieldSafe("Content-Type", "text/html\r\nSet-Cookie: a=b"));
  // The explicit length 3 keeps the NUL byte; from the bare literal the string would stop at "a".
  EXPECT_FALSE(headerFieldSafe("Content-Type", std::string("a\0b", 3)));
  EXPECT_FALSE(headerFieldSafe("X-A: b\r\nC", "d"));
  EXPECT_FALSE(headerFieldSafe("", "d"));
}

// Over real sockets: the request that used to end the process is answered,
// and the next one on a new connection too.
TEST(HostileInputServer, KeepsServingOverHttpAfterMalformedRequests) {
  // The process id in the name keeps concurrent runs apart, and removing the directory first
  // clears anything a previous run left there.
  const auto dir = std::filesystem::temp_directory_path() / ("vexlo-hostile-http-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  ServerOptions options;
  options.dataDir = dir;
  auto server = Server::start(options);
  ASSERT_TRUE(server.ok()) << server.error();
  namespace http = boost::beast::http;
  // Each call makes a fresh io_context and socket, so every request uses a new TCP connection. The
  // 11 selects HTTP/1.1, and prepare_payload sets Content-Length from the body. http::read throws
  // if the connection closes without a response, which fails the test.
  auto post = [&](const std::string& target, const std::string& body) {
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket socket(io);
    socket.connect({boost::asio::ip::make_address("127.0.0.1"), (*server)->port()});
    http::request<http::string_body> request(http::verb::post, target, 11);
    request.set(http::field::host, "127.0.0.1:" + std::to_string((*server)->port()));
    request.set(http::field::content_type, "application/json");
    request.body() = body;
    request.prepare_payload();
    http::write(socket, request);
    boost::beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(socket, buffer, response);
    return static_cast<int>(response.result_int());
  };
  // Wrong type for email, then 20000-deep maps in a commit, then a well-formed lookup with an
  // unknown token. The last 400 shows the server is still answering after the first two.
  EXPECT_EQ(post("/identitytoolkit.googleapis.com/v1/accounts:signUp?key=k", R"({"email":1})"), 400);
  EXPECT_EQ(
      post("/v1/projects/vexlo-local/databases/(default)/documents:commit",
           R"({"writes":[{"update":{"name":"projects/vexlo-local/databases/(default)/documents/a/b","fields":{"a":)" +
               deepMapValue(20000) + "}}}]}"),
      400);
  EXPECT_EQ(post("/identitytoolkit.googleapis.com/v1/accounts:lookup?key=k", R"({"idToken":"x"})"), 400);
  (*server)->stop();
  // The server is released before its data directory is removed.
  server.value().reset();
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vexlo::localcloud
