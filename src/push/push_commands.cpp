/*
 * Registers two async commands that share one Push object: one returns this install's VAPID public
 * key, the other sends one notice to each subscription the page passed in. registerCommands fills
 * in a default clock and HTTP client, then both command lambdas capture the same shared_ptr, so
 * the key store, sender and client outlive the registration call. sendNotice checks the notice and
 * the list, loads the VAPID key once, then sends to each subscription in turn and reports
 * per-subscription results; one failure never stops the rest.
 */
#include "push/push_commands.h"

#include <chrono>
#include <iostream>
#include <string>

#include "push/push_endpoint.h"
#include "push/push_notice.h"
#include "push/push_sender.h"
#include "trust/base64url.h"

namespace vexlo::push {

using core::ArgType;
using core::CallArgs;
using core::CommandKind;

namespace {

// A person has a few phones; more is a document someone wrote to make this
// desktop send on their behalf.
constexpr std::size_t kMaxSubscriptions = 10;

// The shared_ptr member keeps the client alive for as long as `sender` holds its reference to it.
struct Push {
  explicit Push(const Services& s)
      : http(s.http), keys(s.vapidSecret), sender(*s.http, s.allowLoopbackEndpoints), nowSeconds(s.nowSeconds) {}
  std::shared_ptr<http::Client> http;
  VapidKeyStore keys;
  PushSender sender;
  std::function<std::int64_t()> nowSeconds;
};

std::string stringField(const Json& object, const char* name) {
  const auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// One subscription as the page passed it from the cloud: {id, endpoint,
// keys: {p256dh, auth}} with the keys in base64url.
Result<Subscription> readSubscription(const Json& item) {
  if (!item.is_object()) return makeError("not an object");
  Subscription s;
  s.id = stringField(item, "id");
  s.endpoint = stringField(item, "endpoint");
  const auto keys = item.find("keys");
  if (keys == item.end() || !keys->is_object()) return makeError("no keys");
  auto p256dh = trust::decodeBase64(stringField(*keys, "p256dh"));
  auto auth = trust::decodeBase64(stringField(*keys, "auth"));
  if (!p256dh || p256dh->size() != kRawPublicKeySize) return makeError("keys.p256dh is not a P-256 public key");
  if (!auth || auth->size() != kAuthSecretSize) return makeError("keys.auth is not 16 bytes");
  s.keys = {*p256dh, *auth};
  return s;
}

Result<Json> sendNotice(Push& p, const CallArgs& a) {
  auto notice = makeNotice(
      {a.string("kind"), a.string("projectId"), a.string("title"), a.optString("body").value_or(std::string())});
  if (!notice) return makeError(notice.error());
  const Json& list = a.raw("subscriptions");
  if (!list.is_array()) return makeError("Invalid subscriptions: expected a list");
  // The cap comes before the key is loaded, so an oversized list fails without touching the secret
  // store.
  if (list.size() > kMaxSubscriptions) return makeError("Invalid subscriptions: more than 10");
  Json results = Json::array();
  // An empty list returns an empty result without needing the VAPID key.
  if (list.empty()) return Json{{"results", results}};
  auto key = p.keys.key();
  if (!key) return makeError(key.error());
  const std::string payload = noticePayload(*notice);
  for (const auto& item : list) {
    auto subscription = readSubscription(item);
    // The id is read separately so that a subscription that failed to parse still reports its id,
    // if it had one.
    const std::string id = item.is_object() ? stringField(item, "id") : std::string();
    DeliveryResult result = subscription
                                ? p.sender.send(*subscription, payload, urgencyOf(*notice), *key, p.nowSeconds())
                                : DeliveryResult{Delivery::Failed, 0, subscription.error()};
    if (result.delivery == Delivery::Failed) {
      // Never the endpoint itself: it is the phone's address at the push
      // service, good for sending to it.
      auto endpoint = subscription ? checkEndpoint(subscription->endpoint, true) : Result<Endpoint>(makeError(""));
      std::cerr << "[Push] notice to " << (endpoint ? endpoint->origin : std::string("an invalid subscription"))
                << " not delivered: " << result.error << '\n';
    }
    // `status` is 0 whenever the push service gave no answer, including for subscriptions that
    // failed before sending.
    Json entry{{"id", id}, {"delivery", deliveryName(result.delivery)}, {"status", result.status}};
    if (!result.error.empty()) entry["error"] = result.error;
    results.push_back(std::move(entry));
  }
  return Json{{"results", results}};
}

}  // namespace

void registerCommands(core::CommandTable& table, const Services& services) {
  // Works on a copy so the defaults below don't change the caller's Services.
  Services s = services;
  if (!s.nowSeconds) {
    s.nowSeconds = [] {
      return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
    };
  }
  if (!s.http) s.http = http::makeCurlClient();
  auto p = std::make_shared<Push>(s);
  table.add({"push_vapid_public_key",
             {},
             CommandKind::Async,
             [p](const CallArgs&) -> Result<Json> {
               auto key = p->keys.key();
               if (!key) return makeError(key.error());
               return Json{{"publicKey", trust::encodeBase64Url(key->publicRaw())}};
             },
             std::chrono::seconds(30)});
  // The 90 s limit covers up to 10 subscriptions sent one after another, each request bounded by
  // kRequestTimeout (5 s).
  table.add({"push_send_notice",
             {{"subscriptions", ArgType::Any, true},
              {"kind", ArgType::String, true},
              {"projectId", ArgType::String, true},
              {"title", ArgType::String, true},
              {"body", ArgType::String, false}},
             CommandKind::Async,
             [p](const CallArgs& a) { return sendNotice(*p, a); },
             std::chrono::seconds(90)});
}

}  // namespace vexlo::push
