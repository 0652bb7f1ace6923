#pragma once
// A push subscription's endpoint comes from a cloud document, so it is
// checked before anything is sent to it: https only, no credentials in the
// URL, and no address literal of this machine or its network. Names are
// judged again on the address they resolve to when the request connects
// (http::Request::publicAddressesOnly).

#include <string>
#include <string_view>

#include "base/result.h"

namespace vexlo::push {

inline constexpr std::size_t kMaxEndpointLength = 2048;

struct Endpoint {
  std::string url;
  std::string origin;  // scheme://host[:port], the VAPID audience
  bool loopback = false;
};

// `allowLoopbackHttp`: tests only, where the push service is a loopback
// server over plain HTTP; then http://127.0.0.1:PORT/... and
// http://localhost:PORT/... pass too (and only those).
Result<Endpoint> checkEndpoint(std::string_view url, bool allowLoopbackHttp);

}  // namespace vexlo::push
