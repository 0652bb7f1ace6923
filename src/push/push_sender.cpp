/*
 * Sends one encrypted notice and classifies the push service's answer. send checks the endpoint
 * first, then encrypts the payload with a fresh key and salt, signs a VAPID header for the
 * endpoint's origin, and posts once. Any failure along the way becomes a Failed result carrying
 * its message.
 */
#include "push/push_sender.h"

#include "push/push_endpoint.h"
#include "push/vapid.h"

namespace vexlo::push {
namespace {

DeliveryResult failed(std::string error, long status = 0) { return {Delivery::Failed, status, std::move(error)}; }

}  // namespace

DeliveryResult PushSender::send(const Subscription& subscription, std::string_view payload, const char* urgency,
                                const P256Key& vapidKey, std::int64_t nowSeconds) {
  auto endpoint = checkEndpoint(subscription.endpoint, m_allowLoopbackHttp);
  if (!endpoint) return failed(endpoint.error());
  auto body = encryptMessage(payload, subscription.keys);
  if (!body) return failed(body.error());
  auto authorization = vapidAuthorization(vapidKey, endpoint->origin, nowSeconds);
  if (!authorization) return failed(authorization.error());

  http::Request request;
  request.url = endpoint->url;
  request.timeout = kRequestTimeout;
  // Only a loopback endpoint the tests allowed may connect to a non-public address.
  request.publicAddressesOnly = !endpoint->loopback;
  request.headers = {{"Authorization", *authorization},
                     {"TTL", std::to_string(kTimeToLive.count())},
                     {"Urgency", urgency},
                     {"Content-Type", "application/octet-stream"},
                     {"Content-Encoding", "aes128gcm"}};
  const http::Outcome outcome = m_http.post(request, *body);
  // No response means no status, so the result carries status 0.
  if (!outcome.ok()) return failed("the push service could not be reached: " + outcome.error);
  const long status = outcome.response.status;
  if (status >= 200 && status < 300) return {Delivery::Sent, status, {}};
  // Only 404 and 410 mark a subscription for deletion; every other non-2xx answer keeps it as
  // Failed.
  if (status == 404 || status == 410) return {Delivery::Gone, status, "the subscription has expired"};
  std::string reason = http::reasonPhrase(status);
  return failed("the push service answered " + std::to_string(status) + (reason.empty() ? "" : " " + reason), status);
}

const char* deliveryName(Delivery delivery) {
  switch (delivery) {
    case Delivery::Sent:
      return "sent";
    case Delivery::Gone:
      return "gone";
    case Delivery::Failed:
      break;
  }
  // Failed and any value not listed in the switch both map to "failed".
  return "failed";
}

}  // namespace vexlo::push
