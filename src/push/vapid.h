#pragma once
// Voluntary application server identification (RFC 8292): every push request
// carries a short-lived ES256 token for the push service's origin, signed
// with this install's key. The phone subscribed with the public half, so the
// push service accepts messages for it from this desktop only.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"
#include "push/p256_key.h"

namespace vexlo::push {

// Whom the push service's operator can contact about our requests.
inline constexpr const char* kVapidSubject = "https://vexlo.app";
// Push services refuse tokens valid for more than a day; twelve hours leaves
// room for a clock that is off.
inline constexpr std::chrono::seconds kVapidLifetime{12 * 60 * 60};

// The JWT: header {"typ":"JWT","alg":"ES256"}, claims aud, exp, sub.
Result<std::string> vapidToken(const P256Key& key, std::string_view audience, std::int64_t nowSeconds);

// The Authorization header's value: "vapid t=<token>, k=<public key>".
Result<std::string> vapidAuthorization(const P256Key& key, std::string_view audience, std::int64_t nowSeconds);

}  // namespace vexlo::push
