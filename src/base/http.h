#pragma once
// HTTP GET and POST behind an interface, so that commands which talk to web
// services are tested against a fake or a loopback double. The real client is
// libcurl.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vexlo::http {

struct Request {
  std::string url;
  // Sent in this order, besides the client's own defaults.
  std::vector<std::pair<std::string, std::string>> headers;
  // Limit for the whole exchange, connection included.
  std::chrono::milliseconds timeout{10000};
  // For long downloads: give up when no byte arrived for this long (zero:
  // only `timeout` applies).
  std::chrono::milliseconds stallTimeout{0};
  // For addresses that came from outside (a cloud document): connect only to
  // public internet addresses (base/public_address.h), judged on the address
  // the name resolved to, and never through a proxy, which would hide it.
  bool publicAddressesOnly = false;
};

// Receives a body as it arrives (`Client::getStreamed`). Returning false from
// either callback ends the transfer as failed.
struct BodyStream {
  // Once the status is known, before the first chunk (also for an empty
  // body); the length when the server announced one.
  std::function<bool(long status, std::optional<std::uint64_t> contentLength)> onStart;
  std::function<bool(std::string_view chunk)> onChunk;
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
  // Sends `body` (its Content-Type among the request's headers); otherwise
  // as `get`.
  virtual Outcome post(const Request& request, std::string_view body) = 0;
  // Like `get`, but the body goes to `stream` instead of the response. The
  // base version reads the whole body first (enough for fakes).
  virtual Outcome getStreamed(const Request& request, const BodyStream& stream);
};

// The standard reason phrase of an HTTP status ("Too Many Requests"); empty
// for codes without one.
std::string reasonPhrase(long status);

// libcurl, one easy handle per request; safe to use from several threads.
std::unique_ptr<Client> makeCurlClient();

}  // namespace vexlo::http
