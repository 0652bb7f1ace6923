#include "push/vapid.h"

#include <gtest/gtest.h>

#include "base/json.h"
#include "trust/base64url.h"
#include "trust/device_key.h"

namespace vexlo::push {
namespace {

Json jsonPart(const std::string& part) { return Json::parse(trust::decodeBase64(part).value()); }

TEST(Vapid, TheHeaderCarriesATokenThePublicKeyVerifies) {
  auto key = P256Key::generate();
  ASSERT_TRUE(key);
  const std::int64_t now = 1'800'000'000;
  auto header = vapidAuthorization(*key, "https://push.example.net", now);
  ASSERT_TRUE(header) << header.error();

  ASSERT_EQ(header->rfind("vapid t=", 0), 0U) << *header;
  const auto comma = header->find(", k=");
  ASSERT_NE(comma, std::string::npos);
  const std::string token = header->substr(8, comma - 8);
  const std::string k = header->substr(comma + 4);
  EXPECT_EQ(trust::decodeBase64(k).value(), key->publicRaw());

  const auto dot1 = token.find('.');
  const auto dot2 = token.rfind('.');
  ASSERT_NE(dot1, dot2);
  EXPECT_EQ(jsonPart(token.substr(0, dot1)), (Json{{"typ", "JWT"}, {"alg", "ES256"}}));
  const Json claims = jsonPart(token.substr(dot1 + 1, dot2 - dot1 - 1));
  EXPECT_EQ(claims["aud"], "https://push.example.net");
  EXPECT_GT(claims["exp"].get<std::int64_t>(), now);
  EXPECT_LE(claims["exp"].get<std::int64_t>(), now + 24 * 60 * 60);
  const std::string sub = claims["sub"];
  EXPECT_TRUE(sub.rfind("mailto:", 0) == 0 || sub.rfind("https://", 0) == 0) << sub;

  // Verified as a push service does: the JWS signature (r||s) over header.claims with k.
  auto spki = trust::parsePublicKey(k);
  ASSERT_TRUE(spki) << spki.error();
  const std::string signature = trust::decodeBase64(token.substr(dot2 + 1)).value();
  EXPECT_EQ(signature.size(), 64U);
  EXPECT_TRUE(trust::verifySignature(*spki, token.substr(0, dot2), signature));
  EXPECT_FALSE(trust::verifySignature(*spki, token.substr(0, dot2) + "x", signature));
}

}  // namespace
}  // namespace vexlo::push
