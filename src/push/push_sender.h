#pragma once
// Hands one encrypted notice to the push service named in a subscription
// (RFC 8030) and says what the answer means for the subscription: kept,
// to be deleted (the browser gave it up), or just not delivered this time.
// Never retries and never waits beyond its timeout: a notice is not worth
// holding up anything else for.

#include <chrono>
#include <cstdint>
#include <string>

#include "base/http.h"
#include "push/message_encryption.h"
#include "push/p256_key.h"

namespace vexlo::push {

// How long the push service keeps a notice for a phone that is off: a run
// that ended half a day ago is old news.
inline constexpr std::chrono::seconds kTimeToLive{12 * 60 * 60};
inline constexpr std::chrono::milliseconds kRequestTimeout{5000};

struct Subscription {
  std::string id;  // the cloud document's id, given back with the result
  std::string endpoint;
  SubscriptionKeys keys;
};

enum class Delivery {
  Sent,
  Gone,    // 404/410: the subscription no longer exists; delete it
  Failed,  // refused, throttled, the service's fault or unreachable; keep it
};

struct DeliveryResult {
  Delivery delivery = Delivery::Failed;
  long status = 0;  // the push service's, when it answered
  std::string error;
};

class PushSender {
 public:
  // `allowLoopbackHttp`: see checkEndpoint (tests only).
  PushSender(http::Client& http, bool allowLoopbackHttp) : m_http(http), m_allowLoopbackHttp(allowLoopbackHttp) {}

  DeliveryResult send(const Subscription& subscription, std::string_view payload, const char* urgency,
                      const P256Key& vapidKey, std::int64_t nowSeconds);

 private:
  http::Client& m_http;
  bool m_allowLoopbackHttp;
};

const char* deliveryName(Delivery delivery);

}  // namespace vexlo::push
