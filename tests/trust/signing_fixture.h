#pragma once
// The shared signing vector (a fixed P-256 key pair, one signed message and
// one signed project request) and a signer that uses its private key, so a
// test can sign any fields the way a phone does.

#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "base/json.h"
#include "trust/base64url.h"

namespace vexlo::testing {

inline const Json& signingVector() {
  static const Json vector = [] {
    std::ifstream in(VEXLO_SIGNING_VECTOR, std::ios::binary);
    return Json::parse(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  }();
  return vector;
}

// A P-256 private key: the vector's, or a fresh one.
class TestSigner {
 public:
  static TestSigner fromVector() {
    const auto der = trust::decodeBase64(signingVector()["privateKeyPkcs8"].get<std::string>()).value();
    const auto* p = reinterpret_cast<const unsigned char*>(der.data());
    return TestSigner(d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(der.size())));
  }
  static TestSigner fresh(const char* curve = "P-256") {
    return TestSigner(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", curve));
  }

  // base64url of the SPKI DER.
  [[nodiscard]] std::string publicKey() const {
    unsigned char* der = nullptr;
    const int length = i2d_PUBKEY(m_key.get(), &der);
    std::string out(reinterpret_cast<char*>(der), static_cast<std::size_t>(length));
    OPENSSL_free(der);
    return trust::encodeBase64Url(out);
  }

  // DER as OpenSSL makes it, or 64 bytes r||s as WebCrypto does; base64url.
  [[nodiscard]] std::string sign(const std::string& message, bool p1363 = true) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, m_key.get());
    std::size_t length = 0;
    EVP_DigestSign(ctx.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(message.data()), message.size());
    std::string der(length, '\0');
    EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(der.data()), &length,
                   reinterpret_cast<const unsigned char*>(message.data()), message.size());
    der.resize(length);
    if (!p1363) return trust::encodeBase64Url(der);
    const auto* p = reinterpret_cast<const unsigned char*>(der.data());
    ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(der.size()));
    std::string raw(64, '\0');
    BN_bn2binpad(ECDSA_SIG_get0_r(sig), reinterpret_cast<unsigned char*>(raw.data()), 32);
    BN_bn2binpad(ECDSA_SIG_get0_s(sig), reinterpret_cast<unsigned char*>(raw.data()) + 32, 32);
    ECDSA_SIG_free(sig);
    return trust::encodeBase64Url(raw);
  }

 private:
  struct Free {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
  };
  explicit TestSigner(EVP_PKEY* key) : m_key(key) {}
  std::unique_ptr<EVP_PKEY, Free> m_key;
};

}  // namespace vexlo::testing
