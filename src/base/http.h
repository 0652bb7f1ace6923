#pragma once
// HTTP GET behind an interface, so that commands which talk to web services
// are tested against a fake or a loopback double. The real client is libcurl.

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vexlo::http {

struct Request {
  std::string url;
  // Sent in this order, besides the client's own defaults.
  std::vector<std::pair<std::string, std::string>> headers;
  // Limit for the whole exchange, connection included.
  std::chrono::milliseconds timeout{10000};
};

struct Response {
  long status = 0;
  std::string body;
};

// Why a request produced no response. Callers word the two cases
// differently: a client that cannot be set up is a local fault, a failed
// transfer is the network's or the server's.
enum class Failure {
  None,
  ClientSetup,
  Transfer,
};

struct Outcome {
  Failure failure = Failure::None;
  std::string error;  // the client's description when failure != None
  Response response;

  [[nodiscard]] bool ok() const { return failure == Failure::None; }
};

class Client {
 public:
  virtual ~Client() = default;
  // Never follows redirects, so credentials in the headers go to the named
  // host only. Any status counts as a response.
  virtual Outcome get(const Request& request) = 0;
};

// The standard reason phrase of an HTTP status ("Too Many Requests"); empty
// for codes without one.
std::string reasonPhrase(long status);

// libcurl, one easy handle per request; safe to use from several threads.
std::unique_ptr<Client> makeCurlClient();

}  // namespace vexlo::http
