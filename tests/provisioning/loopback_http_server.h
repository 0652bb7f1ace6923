#pragma once
// A tiny HTTP/1.1 server on 127.0.0.1 for tests: one reply per request from a
// handler, with optional delay and a body cut short mid-transfer.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vexlo::testing {

struct SeenRequest {
  std::string method;
  std::string path;
  std::vector<std::pair<std::string, std::string>> headers;
  // First header of that name (case-insensitive), or nullopt.
  [[nodiscard]] std::optional<std::string> header(const std::string& name) const;
};

struct HttpReply {
  HttpReply() = default;
  HttpReply(int statusCode, std::string content) : status(statusCode), body(std::move(content)) {}
  HttpReply&& withType(std::string type) && {
    contentType = std::move(type);
    return std::move(*this);
  }
  HttpReply&& after(std::chrono::milliseconds wait) && {
    delay = wait;
    return std::move(*this);
  }
  HttpReply&& cutAt(std::size_t bytes) && {
    cutAfter = bytes;
    return std::move(*this);
  }
  // The body is sent as given, announced as compressed this way ("gzip").
  HttpReply&& encodedAs(std::string encoding) && {
    contentEncoding = std::move(encoding);
    return std::move(*this);
  }

  int status = 200;
  std::string body;
  std::string contentType = "application/json";
  std::string contentEncoding;  // empty: no Content-Encoding header
  std::chrono::milliseconds delay{0};
  // Announces the whole body but sends only this many bytes, then hangs up.
  std::optional<std::size_t> cutAfter;
};

class LoopbackHttpServer {
 public:
  using Handler = std::function<HttpReply(const SeenRequest&)>;
  explicit LoopbackHttpServer(Handler handler);
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  [[nodiscard]] std::string baseUrl() const;
  std::vector<SeenRequest> requests();

 private:
  void acceptLoop();
  void serve(int fd);

  Handler m_handler;
  int m_listenFd = -1;
  int m_port = 0;
  std::atomic<bool> m_stopping{false};
  std::mutex m_mutex;
  std::condition_variable m_stopped;
  std::vector<SeenRequest> m_requests;
  std::vector<std::thread> m_workers;
  std::thread m_acceptor;
};

}  // namespace vexlo::testing
