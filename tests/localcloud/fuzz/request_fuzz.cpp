// libFuzzer target for the local cloud's request entry points: Auth and
// Firestore REST bodies, Storage uploads, WebChannel forward bodies and the
// Listen/Write messages inside them, all through CloudCore::route. The first
// input byte picks the entry point; a bit of the second sends the requests as
// the TLS listener does (from the network, through its gate). Any answer of 500 means a failure reached
// the last guard instead of being answered as bad input: that is a finding.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "../test_request.h"
#include "cloud_core.h"
#include "http_types.h"
#include "webchannel_framing.h"

namespace {

using namespace vexlo::localcloud;
using vexlo::Json;

// Loopback port the core is opened with; requests are addressed to it unless g_network is set.
constexpr std::uint16_t kPort = 9099;
constexpr std::uint16_t kNetworkPort = 8443;
// Set for each input from the second byte and read by call(); it stays false while fixture() first
// builds the core.
bool g_network = false;
const std::string kDb = "/v1/projects/vexlo-local/databases/(default)/documents";

// Keeps only the status and body; respond aborts if any header fails headerFieldSafe, so such a
// header shows up as a fuzzer crash.
class Channel : public ResponseChannel {
 public:
  void respond(HttpResponse r) override {
    status = r.status;
    body += r.body;
    for (const auto& [name, value] : r.headers) {
      if (!headerFieldSafe(name, value)) std::abort();
    }
  }
  void beginStream(HttpResponse r) override { status = r.status; }
  void write(std::string d) override { body += d; }
  void end() override {}
  bool closed() const override { return false; }
  void onClose(std::function<void()>) override {}
  int status = 0;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

struct Fixture {
  std::unique_ptr<CloudCore> core;
  std::string token;
  std::string uid;
};

// When g_network is set, the request is marked as network traffic from a LAN peer, with a Host
// header naming the network port, so it goes through the network gate and not the loopback path.
// Any 500 status aborts, which makes it a finding.
std::shared_ptr<Channel> call(CloudCore& core, const std::string& method, const std::string& target,
                              const std::string& body, const std::map<std::string, std::string>& headers = {}) {
  auto channel = std::make_shared<Channel>();
  auto request = testRequest(method, target, body, headers, kPort);
  if (g_network) {
    request.network = true;
    request.peer = "192.168.1.50";
    request.localAddress = "192.168.1.20";
    request.headers["Host"] = "192.168.1.20:" + std::to_string(kNetworkPort);
  }
  core.route(std::move(request), channel);
  if (channel->status == 500) std::abort();
  return channel;
}

// Built on the first call and reused for every later input: the core gets network access with very
// large budgets, and one account is signed up so inputs can use its token and uid. The atexit hook
// removes the folder when the process exits.
Fixture& fixture() {
  static Fixture* f = [] {
    auto* out = new Fixture();
    const auto dir = std::filesystem::temp_directory_path() / ("vexlo-request-fuzz-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    ServerOptions options;
    options.dataDir = dir;
    options.autoVerify = true;
    auto core = CloudCore::open(options, [] { return kPort; });
    if (!core) std::abort();
    out->core = std::move(core.value());
    // Budgets large enough that the fuzzer reaches the services behind the gate.
    NetworkPolicy policy;
    policy.limits.unauthenticated = {1'000'000'000, 1};
    policy.limits.signIn = {1'000'000'000, 1};
    out->core->enableNetwork(
        policy, [] { return kNetworkPort; }, {"desk.local"}, "DER");
    // The sign-up goes over loopback, since g_network is still false when fixture() first runs.
    auto r = call(*out->core, "POST", "/identitytoolkit.googleapis.com/v1/accounts:signUp?key=k",
                  R"({"email":"fuzz@example.com","password":"secret1"})");
    const Json body = Json::parse(r->body);
    out->token = body.value("idToken", "");
    out->uid = body.value("localId", "");
    std::atexit([] {
      std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                  ("vexlo-request-fuzz-" + std::to_string(::getpid())));
    });
    return out;
  }();
  return *f;
}

// The same layout as forwardBody, always at offset 0; a non-empty token goes into the headers
// field as an Authorization line ending in CRLF.
std::string form(const std::vector<std::string>& messages, const std::string& token) {
  std::string body = "count=" + std::to_string(messages.size()) + "&ofs=0";
  if (!token.empty()) body += "&headers=" + percentEncode("Authorization:Bearer " + token + "\r\n");
  for (std::size_t i = 0; i < messages.size(); ++i) {
    body += "&req" + std::to_string(i) + "___data__=" + percentEncode(messages[i]);
  }
  return body;
}

// Drives one WebChannel session: it opens with firstBody, takes the session id from the handshake
// reply, optionally posts nextBody, polls once with GET and then terminates. If the reply holds no
// session id, nothing more is sent.
void channel(Fixture& f, const std::string& kind, const std::string& firstBody, const std::string& nextBody) {
  const std::string path = "/google.firestore.v1.Firestore/" + kind + "/channel";
  auto open = call(*f.core, "POST", path + "?VER=8&RID=1", firstBody);
  const std::size_t c = open->body.find("[\"c\",\"");
  if (c == std::string::npos) return;
  // The offset c + 6 skips the six characters ["c"," so the id runs up to the next quote; e.g. a
  // reply containing ["c","abc" gives abc.
  const std::string sid = open->body.substr(c + 6, open->body.find('"', c + 6) - c - 6);
  if (!nextBody.empty()) call(*f.core, "POST", path + "?VER=8&RID=2&AID=0&SID=" + sid, nextBody);
  call(*f.core, "GET", path + "?VER=8&RID=rpc&AID=0&TYPE=xmlhttp&CI=1&SID=" + sid, "");
  call(*f.core, "POST", path + "?SID=" + sid + "&TYPE=terminate", "");
}

}  // namespace

// Inputs shorter than two bytes have no selector and variant byte and are skipped. Bit 0x40 of the
// second byte picks the network path, and its low bits pick among the variants inside a case.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  Fixture& f = fixture();
  // Values 0..11: cases 0 to 10, with 11 falling to the default.
  const std::uint8_t selector = data[0] % 12;
  const std::uint8_t variant = data[1];
  g_network = (variant & 0x40) != 0;
  const std::string input(reinterpret_cast<const char*>(data + 2), size - 2);
  const std::map<std::string, std::string> signedIn{{"Authorization", "Bearer " + f.token}};
  static const char* kAccountOps[] = {"signUp", "signInWithPassword", "lookup", "sendOobCode",
                                      "update", "resetPassword",      "delete", "unknown"};
  switch (selector) {
    case 0:
      // variant % 8 selects one of the eight account operations, including an unknown name.
      call(*f.core, "POST", std::string("/identitytoolkit.googleapis.com/v1/accounts:") + kAccountOps[variant % 8],
           input);
      break;
    case 1:
      call(*f.core, "POST", "/securetoken.googleapis.com/v1/token", input);
      break;
    case 2:
      call(*f.core, "POST", kDb + ":commit", input, signedIn);
      break;
    case 3:
      call(*f.core, "POST", kDb + ":batchGet", input, signedIn);
      break;
    case 4:
      // Odd variants query under the signed-in user's document, and even ones query at the
      // database root.
      call(*f.core, "POST", kDb + (variant % 2 ? "/users/" + f.uid : "") + ":runQuery", input, signedIn);
      break;
    case 5:  // a raw forward body as the handshake
      channel(f, variant % 2 ? "Listen" : "Write", input, "");
      break;
    case 6:  // one Listen message
      channel(f, "Listen", form({input}, f.token), "");
      break;
    case 7:  // Write: the handshake, then one request
      channel(f, "Write", form({"{}"}, f.token), form({input}, ""));
      break;
    case 8:  // a raw forward body on an open session
      channel(f, variant % 2 ? "Listen" : "Write", form({}, f.token), input);
      break;
    case 9: {  // a multipart upload with this metadata
      const std::string body = "--b\r\nContent-Type: application/json\r\n\r\n" + input +
                               "\r\n--b\r\nContent-Type: text/plain\r\n\r\nx\r\n--b--";
      auto headers = signedIn;
      headers["X-Goog-Upload-Protocol"] = "multipart";
      headers["Content-Type"] = "multipart/related; boundary=b";
      // The object path uses the fuzz account's uid, so the upload is addressed to that account's
      // own sendfiles folder.
      call(*f.core, "POST", "/v0/b/bucket/o?name=" + percentEncode("sendfiles/" + f.uid + "/f.txt"), body, headers);
      break;
    }
    case 10: {  // a raw upload with this content type
      auto headers = signedIn;
      headers["Content-Type"] = input;
      // Uploads with the fuzzed Content-Type and then downloads with alt=media, so the stored type
      // is exercised again on the way out.
      call(*f.core, "POST", "/v0/b/bucket/o?name=" + percentEncode("sendfiles/" + f.uid + "/g.txt"), "x", headers);
      call(*f.core, "GET", "/v0/b/bucket/o/" + percentEncode("sendfiles/" + f.uid + "/g.txt") + "?alt=media", "",
           signedIn);
      break;
    }
    default:  // a request target of any shape
      // The input becomes the whole path after the slash, with no body; odd variants use GET and
      // even ones POST.
      call(*f.core, variant % 2 ? "GET" : "POST", "/" + input, "", signedIn);
      break;
  }
  return 0;
}
