#pragma once
// Transport-neutral request and response shapes, and the channel a handler
// answers on (whole response, or a long-lived stream for WebChannel).

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vexlo::localcloud {

struct CaseLess {
  bool operator()(const std::string& a, const std::string& b) const;
};

struct HttpRequest {
  std::string method;
  std::string path;  // percent-decoded path, no query
  std::string rawPath;
  std::map<std::string, std::string> query;  // decoded
  std::map<std::string, std::string, CaseLess> headers;
  std::string body;
  // Set by the socket server: whether the request came in over the network
  // (TLS) listener, the peer's address, and the local address it reached.
  bool network = false;
  std::string peer;
  std::string localAddress;

  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
  std::string param(const std::string& name) const {
    auto it = query.find(name);
    return it == query.end() ? std::string() : it->second;
  }
};

struct HttpResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  HttpResponse& header(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
  }
};

// Thread-safe: may be used from any thread; calls after the peer left are ignored.
class ResponseChannel {
 public:
  virtual ~ResponseChannel() = default;
  virtual void respond(HttpResponse response) = 0;
  // Starts a chunked response; write() appends, end() completes it.
  virtual void beginStream(HttpResponse head) = 0;
  virtual void write(std::string data) = 0;
  virtual void end() = 0;
  virtual bool closed() const = 0;
  // Called once (on an I/O thread) if the peer goes away mid-stream.
  virtual void onClose(std::function<void()> callback) = 0;
};

using ChannelPtr = std::shared_ptr<ResponseChannel>;

std::string percentDecode(const std::string& text, bool plusIsSpace);
// Everything but unreserved characters (RFC 3986) as %XX.
std::string percentEncode(const std::string& text);
std::map<std::string, std::string> parseForm(const std::string& body);
HttpResponse jsonResponse(int status, const std::string& body);
// A header name is an RFC 9110 token; a value holds no control character but tab.
bool headerValueSafe(const std::string& value);
bool headerFieldSafe(const std::string& name, const std::string& value);

}  // namespace vexlo::localcloud
