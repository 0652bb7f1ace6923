/*
 * Test helpers for the local cloud suites. ChunkReader splits a streamed body into length-prefixed
 * JSON messages. FakeChannel records everything a handler writes to a ResponseChannel. CoreHarness
 * owns a CloudCore in a temporary folder for each process, with a clock that reads an atomic the
 * test advances. CoreHarness::call passes a request straight to CloudCore::route with a fresh
 * FakeChannel, so a test reads the status, headers and body written so far from the returned
 * channel; forwardBody builds the form bodies that the WebChannel endpoints take.
 */
#pragma once
// Shared by the local cloud's suites: a response channel that records what a
// handler answered, and a CloudCore in a temporary folder with a hand-moved
// clock that requests are sent to without sockets.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "cloud_core.h"
#include "http_types.h"
#include "test_request.h"
#include "timestamp.h"
#include "token_signer.h"

namespace vexlo::localcloud {

// Reads "<len>\n<json>" chunks the way the browser client does, with len in
// UTF-16 code units, from input that arrives in arbitrary pieces.
class ChunkReader {
 public:
  void feed(const std::string& piece) { m_buffer += piece; }
  // Extracts every complete chunk and leaves a partial one in the buffer for the next feed; e.g. a
  // buffer of "2\n{}3\n[1" yields the Json {} and keeps "3\n[1".
  std::vector<Json> drain() {
    std::vector<Json> out;
    while (true) {
      const std::size_t nl = m_buffer.find('\n');
      if (nl == std::string::npos) break;
      const std::size_t len = std::stoul(m_buffer.substr(0, nl));
      // Stops here when the declared length has not fully arrived yet; the chunk's bytes stay in
      // the buffer.
      if (m_buffer.size() < nl + 1 + len) break;
      out.push_back(Json::parse(m_buffer.substr(nl + 1, len)));
      m_buffer.erase(0, nl + 1 + len);
    }
    return out;
  }

 private:
  std::string m_buffer;
};

class FakeChannel : public ResponseChannel {
 public:
  // The body is appended to rather than replaced, and ended is set, so a test sees both the text
  // of a unary answer and that the handler finished.
  void respond(HttpResponse r) override {
    status = r.status;
    headers = r.headers;
    body += r.body;
    ended = true;
  }
  void beginStream(HttpResponse r) override {
    status = r.status;
    headers = r.headers;
    started = true;
  }
  void write(std::string d) override { body += d; }
  void end() override { ended = true; }
  bool closed() const override { return false; }
  // The callback is only stored, and closed() always reports false; a test can call closer itself
  // to act as a disconnecting client.
  void onClose(std::function<void()> cb) override { closer = std::move(cb); }
  // Compares names without regard to case by using CaseLess in both directions as an equality
  // test; returns the first match, or an empty string when no header matches.
  std::string header(const std::string& name) const {
    for (const auto& [n, v] : headers) {
      if (!CaseLess()(n, name) && !CaseLess()(name, n)) return v;
    }
    return {};
  }

  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  bool started = false, ended = false;
  std::function<void()> closer;
};

inline constexpr std::uint16_t kTestPort = 9099;
inline const std::string kTestDb = "projects/vexlo-local/databases/(default)";

// One CloudCore for a suite; requests go straight to route().
class CoreHarness {
 public:
  // The pid keeps concurrent test processes apart. autoVerify is set because signUp relies on
  // accounts being verified at once. The clock lambda reads m_now, so advanceSeconds moves the
  // core's time without sleeping.
  explicit CoreHarness(const std::string& name) {
    m_dir = std::filesystem::temp_directory_path() / ("vexlo-core-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(m_dir);
    std::filesystem::create_directories(m_dir);
    ServerOptions options;
    options.dataDir = m_dir;
    options.autoVerify = true;
    m_now = wallClockMicros();
    auto core = CloudCore::open(
        options, [] { return kTestPort; }, [this] { return m_now.load(); });
    if (!core) throw std::runtime_error(core.error());
    m_core = std::move(core.value());
  }
  ~CoreHarness() {
    m_core.reset();
    std::filesystem::remove_all(m_dir);
  }

  std::shared_ptr<FakeChannel> call(const std::string& method, const std::string& target, const std::string& body = {},
                                    const std::map<std::string, std::string>& headers = {}) {
    auto channel = std::make_shared<FakeChannel>();
    m_core->route(testRequest(method, target, body, headers, kTestPort), channel);
    return channel;
  }
  std::shared_ptr<FakeChannel> accounts(const std::string& op, const std::string& body) {
    return call("POST", "/identitytoolkit.googleapis.com/v1/accounts:" + op + "?key=k", body);
  }
  // Signs up (verified at once) and returns the ID token.
  std::string signUp(const std::string& email) {
    auto r = accounts("signUp", Json{{"email", email}, {"password", "secret1"}}.dump());
    const Json body = Json::parse(r->body);
    return body.value("idToken", "");
  }
  // Calls accounts:lookup with the token and takes the localId of the first user listed.
  std::string uidOf(const std::string& idToken) {
    auto r = accounts("lookup", Json{{"idToken", idToken}}.dump());
    return Json::parse(r->body)["users"][0]["localId"];
  }
  // parent is inserted after /documents; e.g. "/users/u1" makes runQuery run under that document.
  // The token becomes a Bearer Authorization header only when it is non-empty.
  std::shared_ptr<FakeChannel> unary(const std::string& method, const std::string& body, const std::string& token = {},
                                     const std::string& parent = "") {
    std::map<std::string, std::string> headers;
    if (!token.empty()) headers["Authorization"] = "Bearer " + token;
    return call("POST", "/v1/" + kTestDb + "/documents" + parent + ":" + method, body, headers);
  }
  // Reads the raw bytes of the admin-secret file in the data folder and returns them hex-encoded.
  std::string adminSecret() const {
    std::ifstream in(m_dir / "admin-secret", std::ios::binary);
    return hexEncode(std::string(std::istreambuf_iterator<char>(in), {}));
  }
  // Counts in microseconds: advanceSeconds(60) adds 60,000,000 to m_now.
  void advanceSeconds(std::int64_t seconds) { m_now += seconds * 1000000; }
  std::int64_t nowMicros() const { return m_now.load(); }
  CloudCore& core() { return *m_core; }
  const std::filesystem::path& dir() const { return m_dir; }

 private:
  std::filesystem::path m_dir;
  std::atomic<std::int64_t> m_now{0};
  std::unique_ptr<CloudCore> m_core;
};

// "count=N&ofs=O&req0___data__=..." as the WebChannel client posts it.
inline std::string forwardBody(const std::vector<std::string>& messages, std::int64_t offset = 0,
                               const std::string& headers = {}) {
  // E.g. two messages at offset 0 give "count=2&ofs=0&req0___data__=...&req1___data__=...", each
  // message percent-encoded; any headers go into one percent-encoded field before the messages.
  std::string body = "count=" + std::to_string(messages.size()) + "&ofs=" + std::to_string(offset);
  if (!headers.empty()) body += "&headers=" + percentEncode(headers);
  for (std::size_t i = 0; i < messages.size(); ++i) {
    body += "&req" + std::to_string(i) + "___data__=" + percentEncode(messages[i]);
  }
  return body;
}

}  // namespace vexlo::localcloud
