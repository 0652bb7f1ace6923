/*
 * Builds the VAPID Authorization header: a JWT signed with the install's key, addressed to the
 * push service's origin, and the matching public key.
 */
#include "push/vapid.h"

#include "base/json.h"
#include "trust/base64url.h"

namespace vexlo::push {

Result<std::string> vapidToken(const P256Key& key, std::string_view audience, std::int64_t nowSeconds) {
  const std::string header = R"({"typ":"JWT","alg":"ES256"})";
  // `exp` is `nowSeconds` plus kVapidLifetime, so the caller's clock sets the token's expiry.
  const Json claims{
      {"aud", std::string(audience)}, {"exp", nowSeconds + kVapidLifetime.count()}, {"sub", kVapidSubject}};
  const std::string signingInput = trust::encodeBase64Url(header) + "." + trust::encodeBase64Url(claims.dump());
  auto signature = key.signEs256(signingInput);
  if (!signature) return makeError(signature.error());
  return signingInput + "." + trust::encodeBase64Url(*signature);
}

Result<std::string> vapidAuthorization(const P256Key& key, std::string_view audience, std::int64_t nowSeconds) {
  auto token = vapidToken(key, audience, nowSeconds);
  if (!token) return makeError(token.error());
  // The header has the form "vapid t=<header.claims.signature>, k=<65-byte public point in
  // base64url>".
  return "vapid t=" + *token + ", k=" + trust::encodeBase64Url(key.publicRaw());
}

}  // namespace vexlo::push
