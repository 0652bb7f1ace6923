/*
 * Implements http::Client over libcurl with one easy handle per request, created and freed inside
 * `perform`. A body is either collected into the Outcome or handed to a BodyStream through
 * StreamTarget, which reports the status and announced length once before the first chunk. A
 * request marked publicAddressesOnly has every socket vetted by openPublicOnly. The base
 * Client::getStreamed gives other clients streaming by buffering the whole body first.
 * reasonPhrase maps standard HTTP status codes to their phrases.
 */
#include "base/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>

#include "base/public_address.h"

namespace vexlo::http {
namespace {

// libcurl passes `size * count` bytes. Returning that full number tells it every byte was taken.
size_t appendBody(char* data, size_t size, size_t count, void* userData) {
  static_cast<std::string*>(userData)->append(data, size * count);
  return size * count;
}

// Per-transfer state for the streaming callback. `started` ensures onStart runs at most once, and
// `refused` records that the receiver stopped the transfer.
struct StreamTarget {
  CURL* curl = nullptr;
  const BodyStream* stream = nullptr;
  bool started = false;
  bool refused = false;

  bool start() {
    started = true;
    long status = 0;
    // The status and length are read at the first body chunk, when the headers have arrived. A
    // length of -1 means none was announced and becomes nullopt.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_off_t length = -1;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    std::optional<std::uint64_t> announced;
    if (length >= 0) announced = static_cast<std::uint64_t>(length);
    return !stream->onStart || stream->onStart(status, announced);
  }
};

// Returning 0 makes libcurl abort the transfer with a write error. `refused` lets `perform` report
// that the receiver ended it, not the network.
size_t streamBody(char* data, size_t size, size_t count, void* userData) {
  auto* target = static_cast<StreamTarget*>(userData);
  if (!target->started && !target->start()) {
    target->refused = true;
    return 0;
  }
  if (target->stream->onChunk && !target->stream->onChunk(std::string_view(data, size * count))) {
    target->refused = true;
    return 0;
  }
  return size * count;
}

// Whether curl may connect to this address. The address bytes sit at the
// same place in sockaddr_in (after family and port) and sockaddr_in6 (after
// family, port and flow label) on every system.
bool isPublicSocketAddress(const curl_sockaddr& address) {
  // The offsets are 4 bytes (family and port) for IPv4 and 8 bytes (plus the flow label) for IPv6.
  // The length checks ensure the copied bytes lie inside `addrlen`.
  const auto* bytes = static_cast<const void*>(&address.addr);
  if (address.family == AF_INET && address.addrlen >= 8) {
    base::Ipv4Bytes v4{};
    std::memcpy(v4.data(), static_cast<const std::uint8_t*>(bytes) + 4, v4.size());
    return base::isPublicIpv4(v4);
  }
  if (address.family == AF_INET6 && address.addrlen >= 24) {
    base::Ipv6Bytes v6{};
    std::memcpy(v6.data(), static_cast<const std::uint8_t*>(bytes) + 8, v6.size());
    return base::isPublicIpv6(v6);
  }
  return false;
}

// Any socket other than a plain connection is refused, as is any non-public address. The shared
// flag is set so `perform` can tell this apart from other connect failures.
curl_socket_t openPublicOnly(void* refused, curlsocktype purpose, curl_sockaddr* address) {
  if (purpose != CURLSOCKTYPE_IPCXN || !isPublicSocketAddress(*address)) {
    *static_cast<bool*>(refused) = true;
    return CURL_SOCKET_BAD;
  }
  return ::socket(address->family, address->socktype, address->protocol);
}

struct Body {
  std::string_view text;
};

class CurlClient final : public Client {
 public:
  // All three calls go through `perform`. A null stream means the body is collected, and a null
  // body means a GET.
  Outcome get(const Request& request) override { return perform(request, nullptr, nullptr); }
  Outcome getStreamed(const Request& request, const BodyStream& stream) override {
    return perform(request, &stream, nullptr);
  }
  Outcome post(const Request& request, std::string_view body) override {
    const Body sent{body};
    return perform(request, nullptr, &sent);
  }

 private:
  // curl_global_init runs once for the process, whichever thread makes the first request.
  static Outcome perform(const Request& request, const BodyStream* stream, const Body* body) {
    static std::once_flag globalInit;
    std::call_once(globalInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    Outcome outcome;
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
      outcome.failure = Failure::ClientSetup;
      outcome.error = "could not create a libcurl handle";
      return outcome;
    }
    curl_slist* headers = nullptr;
    for (const auto& [name, value] : request.headers) {
      const std::string line = name + ": " + value;
      curl_slist* grown = curl_slist_append(headers, line.c_str());
      // If appending a header fails, the list built so far and the handle are freed before
      // returning, so nothing leaks.
      if (grown == nullptr) {
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
        outcome.failure = Failure::ClientSetup;
        outcome.error = "out of memory building the request headers";
        return outcome;
      }
      headers = grown;
    }

    char errorBuffer[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    if (body != nullptr) {
      curl_easy_setopt(curl, CURLOPT_POST, 1L);
      // The size is set explicitly, so a body containing zero bytes is sent whole. libcurl does
      // not copy POSTFIELDS, so `body->text` must outlive the transfer, which it does because the
      // transfer ends inside this call.
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->text.size()));
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->text.data());
    } else {
      curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }
    bool addressRefused = false;
    if (request.publicAddressesOnly) {
      curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, openPublicOnly);
      curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, &addressRefused);
      // With proxies off, the socket opened is to the server itself, so openPublicOnly checks the
      // server's address rather than a proxy's.
      curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
    // Signals for timeouts are unsafe with threads; the threaded resolver
    // keeps DNS within the timeout anyway.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // A redirect comes back as the response itself; its target is never fetched.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // An empty string makes libcurl offer every encoding it supports and decode the body before
    // the write callback sees it.
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "vexlo-desktop");
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    StreamTarget target{curl, stream};
    if (stream != nullptr) {
      curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, streamBody);
      curl_easy_setopt(curl, CURLOPT_WRITEDATA, &target);
    } else {
      curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
      curl_easy_setopt(curl, CURLOPT_WRITEDATA, &outcome.response.body);
    }
    // The transfer is aborted when fewer than 1 byte per second arrives for the stall time in
    // whole seconds, rounded down with a minimum of 1. For example, 2500 ms becomes 2 s, and 500
    // ms becomes 1 s.
    if (request.stallTimeout.count() > 0) {
      curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
      curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME,
                       static_cast<long>(std::max<std::int64_t>(1, request.stallTimeout.count() / 1000)));
    }

    // libcurl may return CURLE_OK for a 4xx or 5xx status. Such answers are successes here, and
    // the caller reads `response.status`.
    CURLcode code = curl_easy_perform(curl);
    // An empty body never reaches the write callback.
    if (code == CURLE_OK && stream != nullptr && !target.started && !target.start()) {
      target.refused = true;
      code = CURLE_WRITE_ERROR;
    }
    // The error text is chosen in this order: the address refusal first, then the receiver's
    // refusal, then libcurl's own detail text or its generic message for the code.
    if (code != CURLE_OK) {
      outcome.failure = Failure::Transfer;
      if (addressRefused) {
        outcome.error = "the server's address is not on the public internet";
      } else if (target.refused) {
        outcome.error = "the transfer was ended by the receiver";
      } else {
        outcome.error = errorBuffer[0] != '\0' ? std::string(errorBuffer) : std::string(curl_easy_strerror(code));
      }
      // A partial body is never returned with a failure, and the status is left unset.
      outcome.response.body.clear();
    } else {
      curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &outcome.response.status);
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return outcome;
  }
};

}  // namespace

// The whole body is fetched with `get` and then handed over as a single chunk. onStart is given
// its exact size as the announced length. An empty body reaches onStart but never onChunk.
Outcome Client::getStreamed(const Request& request, const BodyStream& stream) {
  Outcome outcome = get(request);
  if (!outcome.ok()) return outcome;
  std::string body = std::move(outcome.response.body);
  outcome.response.body.clear();
  const bool accepted = (!stream.onStart || stream.onStart(outcome.response.status, body.size())) &&
                        (body.empty() || !stream.onChunk || stream.onChunk(body));
  if (!accepted) {
    outcome.failure = Failure::Transfer;
    outcome.error = "the transfer was ended by the receiver";
  }
  return outcome;
}

// An unknown code, such as 299, gives an empty string.
std::string reasonPhrase(long status) {
  static const std::map<long, const char*> kPhrases = {
      {100, "Continue"},
      {101, "Switching Protocols"},
      {102, "Processing"},
      {103, "Early Hints"},
      {200, "OK"},
      {201, "Created"},
      {202, "Accepted"},
      {203, "Non-Authoritative Information"},
      {204, "No Content"},
      {205, "Reset Content"},
      {206, "Partial Content"},
      {207, "Multi-Status"},
      {208, "Already Reported"},
      {226, "IM Used"},
      {300, "Multiple Choices"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {303, "See Other"},
      {304, "Not Modified"},
      {305, "Use Proxy"},
      {307, "Temporary Redirect"},
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {402, "Payment Required"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {406, "Not Acceptable"},
      {407, "Proxy Authentication Required"},
      {408, "Request Timeout"},
      {409, "Conflict"},
      {410, "Gone"},
      {411, "Length Required"},
      {412, "Precondition Failed"},
      {413, "Payload Too Large"},
      {414, "URI Too Long"},
      {415, "Unsupported Media Type"},
      {416, "Range Not Satisfiable"},
      {417, "Expectation Failed"},
      {418, "I'm a teapot"},
      {421, "Misdirected Request"},
      {422, "Unprocessable Entity"},
      {423, "Locked"},
      {424, "Failed Dependency"},
      {425, "Too Early"},
      {426, "Upgrade Required"},
      {428, "Precondition Required"},
      {429, "Too Many Requests"},
      {431, "Request Header Fields Too Large"},
      {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
      {505, "HTTP Version Not Supported"},
      {506, "Variant Also Negotiates"},
      {507, "Insufficient Storage"},
      {508, "Loop Detected"},
      {510, "Not Extended"},
      {511, "Network Authentication Required"},
  };
  auto it = kPhrases.find(status);
  return it == kPhrases.end() ? std::string() : std::string(it->second);
}

// Each call returns a new client. The client holds no state between requests, since `perform` is
// static.
std::unique_ptr<Client> makeCurlClient() { return std::make_unique<CurlClient>(); }

}  // namespace vexlo::http
