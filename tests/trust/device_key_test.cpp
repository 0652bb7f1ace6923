/*
 * Checks the key, signature and base64 primitives against a shared signing vector signed on the
 * phone side. The host must derive the same key id, fingerprint and payload bytes, read every
 * accepted public-key form as the same SPKI, and refuse anything but a valid P-256 point. It must
 * also verify only the key's own signature over the exact bytes. TestSigner supplies fresh keys
 * and re-signs with the vector's private key, so both the WebCrypto r||s layout and the DER layout
 * are exercised.
 */
#include "trust/device_key.h"

#include <gtest/gtest.h>

#include "signing_fixture.h"
#include "trust/base64url.h"
#include "trust/signed_payload.h"

namespace vexlo::trust {
namespace {

using testing::signingVector;
using testing::TestSigner;

// Decodes a base64 field of the vector to raw bytes. value() throws on malformed text, so a broken
// vector fails the test instead of comparing empty strings.
std::string bytesOf(const Json& v, const char* key) { return decodeBase64(v[key].get<std::string>()).value(); }

TEST(SigningVector, TheHostEncodesAndVerifiesWhatThePhoneSigned) {
  const Json& v = signingVector();
  const std::string spki = bytesOf(v, "publicKeySpki");
  EXPECT_EQ(keyIdOf(spki), v["keyId"]);
  EXPECT_EQ(fingerprintOf(spki), v["fingerprint"]);

  const Json& m = v["message"];
  // The payload is rebuilt from the message fields and must equal the vector's bytes exactly. The
  // signature covers those bytes, so any encoding difference would fail verification.
  auto payload = messagePayload({m["projectId"], m["messageId"], m["text"], m["attachmentPath"], m["signedAt"]});
  ASSERT_TRUE(payload) << payload.error();
  EXPECT_EQ(*payload, m["payload"].get<std::string>());
  EXPECT_TRUE(verifySignature(spki, *payload, bytesOf(m, "signature")));

  const Json& p = v["project"];
  auto project = projectPayload({p["projectId"], p["path"], p["signedAt"]});
  ASSERT_TRUE(project) << project.error();
  EXPECT_EQ(*project, p["payload"].get<std::string>());
  EXPECT_TRUE(verifySignature(spki, *project, bytesOf(p, "signature")));
}

TEST(SignedPayload, TextsThatAreNotUtf8CannotBeEncoded) {
  // Payload builders refuse invalid UTF-8 instead of repairing it. A lone C3 byte at the end of a
  // path gives an error, not a payload.
  EXPECT_FALSE(messagePayload({"p", "m", std::string("\xff\xfe"), "", 1}));
  EXPECT_FALSE(projectPayload({"p", std::string("/home/\xc3"), 1}));
}

TEST(DeviceKey, EveryAcceptedFormReadsAsTheSameKey) {
  const Json& v = signingVector();
  const std::string spki = bytesOf(v, "publicKeySpki");
  std::string standard = v["publicKeyPem"];  // the PEM body is standard base64 with padding
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"SPKI in base64url", v["publicKeySpki"]},
      {"raw point in base64url", v["publicKeyRaw"]},
      {"PEM block", v["publicKeyPem"]},
      {"SPKI in standard base64 with a line break", standard.substr(27, 64) + standard.substr(92, 60) + "\n"},
  };
  for (const auto& c : cases) {
    auto parsed = parsePublicKey(c.text);
    ASSERT_TRUE(parsed) << c.name << ": " << parsed.error();
    // Every form normalizes to the same SPKI bytes, which is the form stored and compared.
    EXPECT_EQ(*parsed, spki) << c.name;
  }
}

TEST(DeviceKey, AnythingButAP256PointIsRefused) {
  std::string raw = decodeBase64(signingVector()["publicKeyRaw"].get<std::string>()).value();
  std::string offCurve = raw;
  // Flipping the low bit of byte 64 keeps the length and prefix intact, so only the on-curve check
  // can refuse it.
  offCurve[64] = static_cast<char>(offCurve[64] ^ 1);
  std::string spki = decodeBase64(signingVector()["publicKeySpki"].get<std::string>()).value();
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"empty", ""},
      {"not base64", "not a key!"},
      {"a P-384 key", TestSigner::fresh("P-384").publicKey()},
      {"a point off the curve", encodeBase64Url(offCurve)},
      {"a compressed-point prefix", encodeBase64Url("\x02" + raw.substr(1))},
      {"truncated SPKI", encodeBase64Url(spki.substr(0, spki.size() - 1))},
      {"SPKI with a byte after it", encodeBase64Url(spki + "x")},
      {"a PEM block without its end", "-----BEGIN PUBLIC KEY-----\nMFkw\n"},
  };
  for (const auto& c : cases) EXPECT_FALSE(parsePublicKey(c.text)) << c.name;
}

TEST(DeviceKey, OnlyTheKeysOwnSignatureOfTheseExactBytesVerifies) {
  const Json& m = signingVector()["message"];
  const std::string spki = bytesOf(signingVector(), "publicKeySpki");
  const std::string payload = m["payload"];
  const TestSigner own = TestSigner::fromVector();
  const TestSigner other = TestSigner::fresh();
  struct Case {
    const char* name;
    std::string message;
    std::string signature;  // base64url
    bool valid;
  };
  const Case cases[] = {
      {"the vector's signature", payload, m["signature"], true},
      {"a fresh signature as WebCrypto writes it", payload, own.sign(payload), true},
      {"a fresh signature as OpenSSL writes it (DER)", payload, own.sign(payload, false), true},
      {"one byte of the message changed", payload + " ", m["signature"], false},
      {"another key's signature", payload, other.sign(payload), false},
      {"a truncated signature", payload, m["signature"].get<std::string>().substr(0, 40), false},
      {"zeros", payload, encodeBase64Url(std::string(64, '\0')), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(verifySignature(spki, c.message, decodeBase64(c.signature).value()), c.valid) << c.name;
  }
}

TEST(Base64, BothAlphabetsDecodeAndMalformedTextDoesNot) {
  struct Case {
    const char* text;
    std::optional<std::string> bytes;
  };
  const Case cases[] = {
      {"", std::string()},
      {"-_8", std::string("\xfb\xff")},
      {"+/8=", std::string("\xfb\xff")},
      {"aGk", std::string("hi")},
      {"aGk=", std::string("hi")},
      {"aGk==", std::nullopt},  // too much padding for the length
      {"a=Gk", std::nullopt},
      {"aGl", std::nullopt},  // leftover bits set: not what any encoder writes
      {"a", std::nullopt},
      {"aG k", std::nullopt},
  };
  // Padding is optional but must fit the length when present. A misplaced '=' or a space is an
  // error.
  for (const auto& c : cases) EXPECT_EQ(decodeBase64(c.text), c.bytes) << c.text;
  // Encoding writes the URL alphabet without padding.
  EXPECT_EQ(encodeBase64Url("\xfb\xff"), "-_8");
}

}  // namespace
}  // namespace vexlo::trust
