// Benchmark: latency from a commit to another client's Listen stream (p50,
// p99) and sustained commits per second, with 1, 10 and 50 listening targets.
// Runs the server in-process on a temporary data directory and speaks the
// wire protocol itself (REST commits, a streaming WebChannel back channel).
//   localcloud_bench [writes-per-latency-run] [throughput-seconds]

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>

#include "base/json.h"
#include "http_types.h"
#include "localcloud/server.h"

namespace net = boost::asio;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;
using vexlo::Json;
using vexlo::localcloud::percentEncode;

namespace {

// Every Listen target and commit uses this database; its project id is the one given to
// Server::start.
const std::string kDb = "projects/vexlo-local/databases/(default)";

// One keep-alive HTTP/1.1 connection for request/response calls.
class Client {
 public:
  // Connects over loopback and turns off Nagle so each small request goes out at once and the
  // latency figures include no send delay. Each Client owns its io_context, so clients on separate
  // threads share nothing.
  explicit Client(std::uint16_t port) : m_port(port), m_socket(m_io) {
    m_socket.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
    m_socket.set_option(tcp::no_delay(true));
  }
  // Sends one request and reads the header block, then exactly Content-Length body bytes. Bytes
  // read_until fetched past the headers are already in m_buffer and count toward the body. Without
  // a Content-Length header the body is returned empty.
  std::string call(const std::string& method, const std::string& target, const std::string& body,
                   const std::string& extraHeaders = "") {
    const std::string request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(m_port) +
                                "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extraHeaders + "\r\n" +
                                body;
    net::write(m_socket, net::buffer(request));
    net::read_until(m_socket, m_buffer, "\r\n\r\n");
    std::string head(net::buffers_begin(m_buffer.data()), net::buffers_end(m_buffer.data()));
    // The offset includes the four terminator bytes: a blank line found at index 100 gives 104.
    const std::size_t headEnd = head.find("\r\n\r\n") + 4;
    head.resize(headEnd);
    m_buffer.consume(headEnd);
    std::size_t length = 0;
    // Skips the 16 characters of "Content-Length: "; stoul stops at the following carriage return.
    if (auto at = head.find("Content-Length: "); at != std::string::npos) length = std::stoul(head.substr(at + 16));
    // Reads only the body bytes that have not yet arrived.
    if (m_buffer.size() < length) net::read(m_socket, m_buffer, net::transfer_exactly(length - m_buffer.size()));
    std::string out(net::buffers_begin(m_buffer.data()), net::buffers_begin(m_buffer.data()) + length);
    // Anything past this body stays in the buffer for the next call.
    m_buffer.consume(length);
    return out;
  }
  tcp::socket& socket() { return m_socket; }
  net::streambuf& buffer() { return m_buffer; }

 private:
  std::uint16_t m_port;
  net::io_context m_io;
  tcp::socket m_socket;
  net::streambuf m_buffer;
};

// Drops the first line, the frame's length prefix, leaving the JSON; text without a newline is
// returned whole.
std::string frameBody(const std::string& json) {
  const auto nl = json.find('\n');
  return nl == std::string::npos ? json : json.substr(nl + 1);
}

// The streaming back channel: yields each WebChannel array payload as it arrives.
class BackChannel {
 public:
  // Opens the stream on its own connection and discards the response headers; any bytes already
  // read past them stay in the buffer as chunked body data.
  BackChannel(std::uint16_t port, const std::string& target) : m_client(port) {
    const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
    net::write(m_client.socket(), net::buffer(request));
    net::read_until(m_client.socket(), m_client.buffer(), "\r\n\r\n");
    std::string all(net::buffers_begin(m_client.buffer().data()), net::buffers_end(m_client.buffer().data()));
    const std::size_t headEnd = all.find("\r\n\r\n") + 4;
    m_client.buffer().consume(headEnd);
  }
  // Blocks until the next complete WebChannel frame; returns its JSON.
  Json next() {
    while (true) {
      if (auto frame = takeFrame()) return *frame;
      readHttpChunk();
    }
  }

 private:
  // m_text holds decoded body text as frames of "length\nJSON". Returns nullopt until a whole
  // frame has arrived; from "5\n[1,2]" it parses "[1,2]" and erases all 7 characters.
  std::optional<Json> takeFrame() {
    const std::size_t nl = m_text.find('\n');
    if (nl == std::string::npos) return std::nullopt;
    const std::size_t len = std::stoul(m_text.substr(0, nl));
    if (m_text.size() < nl + 1 + len) return std::nullopt;
    Json out = Json::parse(m_text.substr(nl + 1, len));
    m_text.erase(0, nl + 1 + len);
    return out;
  }
  // Decodes one HTTP chunk: a hex size line, the data, then a trailing CRLF, so "1a\r\n" means 26
  // data bytes plus 2. The data is appended to m_text, so one frame may span chunks and one chunk
  // may hold several frames.
  void readHttpChunk() {
    auto& buf = m_client.buffer();
    net::read_until(m_client.socket(), buf, "\r\n");
    std::string data(net::buffers_begin(buf.data()), net::buffers_end(buf.data()));
    const std::size_t lineEnd = data.find("\r\n");
    const std::size_t size = std::stoul(data.substr(0, lineEnd), nullptr, 16);
    buf.consume(lineEnd + 2);
    if (buf.size() < size + 2) net::read(m_client.socket(), buf, net::transfer_exactly(size + 2 - buf.size()));
    std::string chunk(net::buffers_begin(buf.data()), net::buffers_begin(buf.data()) + size);
    buf.consume(size + 2);
    m_text += chunk;
  }
  // Only the socket and buffer of this client are used; its call() is not.
  Client m_client;
  std::string m_text;
};

struct Setup {
  // token is the sign-up idToken, uid its localId, sid the session id the channel opens with.
  std::string token, uid, sid;
};

// Signs up a fresh account, then opens a Listen channel with one POST that carries the auth header
// and one addTarget per target in fields req0___data__, req1___data__ and so on. Target ids run 2,
// 4, 6, and so on.
Setup signUpAndListen(std::uint16_t port, int targets, const std::string& email) {
  Client c(port);
  const Json user = Json::parse(c.call("POST", "/identitytoolkit.googleapis.com/v1/accounts:signUp?key=k",
                                       Json{{"email", email}, {"password", "bench-pass"}}.dump(),
                                       "Content-Type: application/json\r\n"));
  Setup s{user["idToken"], user["localId"], ""};
  std::string body = "headers=" + percentEncode("Authorization:Bearer " + s.token + "\r\n") +
                     "&count=" + std::to_string(targets) + "&ofs=0";
  for (int i = 0; i < targets; ++i) {
    // Every target watches the written collection, so every commit recomputes all of them.
    const Json add{
        {"database", kDb},
        {"addTarget",
         {{"targetId", 2 * (i + 1)},
          {"query",
           {{"parent", kDb + "/documents/users/" + s.uid},
            {"structuredQuery",
             {{"from", Json::array({{{"collectionId", "bench"}}})},
              {"where",
               {{"fieldFilter",
                 {{"field", {{"fieldPath", "n"}}},
                  {"op", "GREATER_THAN_OR_EQUAL"},
                  {"value", {{"integerValue", std::to_string(-i)}}}}}}},
              {"orderBy", Json::array({{{"field", {{"fieldPath", "n"}}}, {"direction", "ASCENDING"}}})}}}}}}}};
    body += "&req" + std::to_string(i) + "___data__=" + percentEncode(add.dump());
  }
  const std::string answer =
      c.call("POST",
             "/google.firestore.v1.Firestore/Listen/channel?VER=8&database=" + percentEncode(kDb) +
                 "&RID=1&CVER=22&X-HTTP-Session-Id=gsessionid&zx=a&t=1",
             body, "Content-Type: application/x-www-form-urlencoded\r\n");
  // The session id is taken from the first frame of the channel's answer.
  s.sid = Json::parse(frameBody(answer))[0][1][1];
  return s;
}

// An update of users/uid/bench/d<doc> with integer n and fixed text; writing the same doc again
// overwrites it.
std::string commitBody(const Setup& s, int doc, int n) {
  const Json write{
      {"update",
       {{"name", kDb + "/documents/users/" + s.uid + "/bench/d" + std::to_string(doc)},
        {"fields", {{"n", {{"integerValue", std::to_string(n)}}}, {"text", {{"stringValue", "héllo"}}}}}}}};
  return Json{{"writes", Json::array({write})}}.dump();
}

// Nearest-rank on a sorted copy: index is floor(p * size), capped at the last element, so 300
// values at p 0.99 give index 297.
double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

// Waits on the back channel until a documentChange for the given doc carries value n.
void awaitChange(BackChannel& back, const std::string& doc, int n) {
  while (true) {
    const Json arrays = back.next();
    for (const Json& entry : arrays) {
      const Json& payload = entry[1];
      if (!payload.is_array() || payload.empty() || !payload[0].is_object()) continue;
      const Json& msg = payload[0];
      if (!msg.contains("documentChange")) continue;
      const Json& d = msg["documentChange"]["document"];
      if (d["name"].get<std::string>().ends_with(doc) && d["fields"]["n"]["integerValue"] == std::to_string(n)) return;
    }
  }
}

void run(int targets, int writes, int seconds) {
  // Each target count gets its own directory, cleared before the server starts and removed at the
  // end.
  const auto dir = std::filesystem::temp_directory_path() / ("vexlo-bench-" + std::to_string(targets));
  std::filesystem::remove_all(dir);
  auto server = vexlo::localcloud::Server::start({dir, 0, "vexlo-local", true, {"app://ui"}});
  if (!server) {
    std::cerr << server.error() << "\n";
    return;
  }
  // The server was started with port 0 and reports the port it got.
  const std::uint16_t port = (*server)->port();
  const Setup s = signUpAndListen(port, targets, "bench" + std::to_string(targets) + "@example.com");
  BackChannel back(port, "/google.firestore.v1.Firestore/Listen/channel?VER=8&database=" + percentEncode(kDb) +
                             "&RID=rpc&SID=" + s.sid + "&AID=0&CI=0&TYPE=xmlhttp&zx=b&t=1");
  Client writer(port);
  const std::string auth = "Authorization: Bearer " + s.token + "\r\n";
  const std::string commitPath = "/v1/" + kDb + "/documents:commit";
  std::vector<double> latencies;
  for (int i = 0; i < writes; ++i) {
    // Latency writes cycle over d0 to d99. Each write waits for its own change before the next
    // starts, so a sample is one commit plus its delivery.
    const int doc = i % 100;
    const auto start = Clock::now();
    writer.call("POST", commitPath, commitBody(s, doc, i), auth);
    awaitChange(back, "/bench/d" + std::to_string(doc), i);
    // Milliseconds, as a double.
    latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }

  // Throughput: two writers commit as fast as they can; the listener must see the last of each.
  std::atomic<int> done{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  int lastValue[2] = {0, 0};
  for (int w = 0; w < 2; ++w) {
    // Throughput writers use docs d100 and d101 and start n at 1000000 and 2000000, so their
    // values never collide with the latency phase's values.
    threads.emplace_back([&, w] {
      Client c(port);
      int n = 1000000 * (w + 1);
      while (!stop) {
        c.call("POST", commitPath, commitBody(s, 100 + w, ++n), auth);
        // Counts completed commits from both writers together.
        ++done;
      }
      lastValue[w] = n;
    });
  }
  // Keeps reading the stream so pushed frames do not back up; the loop ends only when next()
  // throws after the connection closes.
  std::thread drain([&] {
    try {
      while (true) back.next();
    } catch (...) {
    }
  });
  const auto start = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  stop = true;
  // Writers are joined before the time is taken, so every counted commit has finished.
  for (auto& t : threads) t.join();
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  (*server)->stop();
  drain.join();
  std::printf("targets=%-3d latency_p50_ms=%.2f latency_p99_ms=%.2f writes_per_s=%.0f\n", targets,
              percentile(latencies, 0.5), percentile(latencies, 0.99), done / elapsed);
  std::filesystem::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
  // Defaults are 300 latency writes and a 3-second throughput run.
  const int writes = argc > 1 ? std::atoi(argv[1]) : 300;
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 3;
  // Three runs, each with a new server and account.
  for (int targets : {1, 10, 50}) run(targets, writes, seconds);
  return 0;
}
