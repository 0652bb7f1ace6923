/*
 * Turns the key text a phone or script sends into canonical SPKI DER for a P-256 key, derives the
 * key id and a short fingerprint from SHA-256 of those bytes, and checks ECDSA signatures against
 * them. parsePublicKey accepts PEM, base64 SPKI or a 65-byte raw point. It wraps a raw point in
 * the fixed SPKI header so OpenSSL can read it, then re-encodes the parsed key, so every form of
 * one key yields the same bytes and hence the same key id. verifySignature reparses the stored
 * SPKI and converts WebCrypto's 64-byte r||s form to DER before verifying.
 */
#include "trust/device_key.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <array>
#include <memory>

#include "trust/base64url.h"

namespace vexlo::trust {

namespace {

// The fixed SPKI prefix of every P-256 key (id-ecPublicKey, prime256v1), before its 65-byte point.
constexpr std::array<unsigned char, 26> kP256SpkiPrefix = {0x30, 0x59, 0x30, 0x13, 0x06, 0x07, 0x2a, 0x86, 0x48,
                                                           0xce, 0x3d, 0x02, 0x01, 0x06, 0x08, 0x2a, 0x86, 0x48,
                                                           0xce, 0x3d, 0x03, 0x01, 0x07, 0x03, 0x42, 0x00};
constexpr std::size_t kRawPointSize = 65;
constexpr std::size_t kP1363Size = 64;

struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

// d2i advances p as it reads. The key counts only when p ends exactly at the end of der, so input
// with trailing bytes after the DER structure is refused.
Pkey readSpki(std::string_view der) {
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  Pkey key(d2i_PUBKEY(nullptr, &p, static_cast<long>(der.size())));
  if (!key || p != reinterpret_cast<const unsigned char*>(der.data()) + der.size()) return nullptr;
  return key;
}

// Checks both the key type and the curve name, because an SPKI on another EC curve parses just as
// well.
bool isP256(EVP_PKEY* key) {
  if (EVP_PKEY_is_a(key, "EC") != 1) return false;
  std::array<char, 64> group{};
  std::size_t length = 0;
  if (EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, group.data(), group.size(), &length) != 1) {
    return false;
  }
  return std::string_view(group.data(), length) == "prime256v1";
}

// Returns the text between the BEGIN and END markers with line breaks, spaces and tabs removed. It
// is empty when a marker is missing or END comes first, and the caller then refuses it as
// undecodable.
std::string stripPem(std::string_view text) {
  constexpr std::string_view kBegin = "-----BEGIN PUBLIC KEY-----";
  constexpr std::string_view kEnd = "-----END PUBLIC KEY-----";
  const auto begin = text.find(kBegin);
  const auto end = text.find(kEnd);
  if (begin == std::string_view::npos || end == std::string_view::npos || end < begin) return {};
  std::string body;
  for (const char c : text.substr(begin + kBegin.size(), end - begin - kBegin.size())) {
    if (c != '\n' && c != '\r' && c != ' ' && c != '\t') body += c;
  }
  return body;
}

// r||s to the DER SEQUENCE that OpenSSL verifies; empty on failure.
std::string derFromP1363(std::string_view raw) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(raw.data());
  ECDSA_SIG* sig = ECDSA_SIG_new();
  if (sig == nullptr) return {};
  // The first 32 bytes are r and the last 32 are s, each big-endian; only 64-byte input reaches
  // this function.
  BIGNUM* r = BN_bin2bn(bytes, kP1363Size / 2, nullptr);
  BIGNUM* s = BN_bin2bn(bytes + kP1363Size / 2, kP1363Size / 2, nullptr);
  // On success ECDSA_SIG_set0 takes ownership of r and s, so the ECDSA_SIG_free below releases
  // them; on failure they are freed here one by one.
  if (r == nullptr || s == nullptr || ECDSA_SIG_set0(sig, r, s) != 1) {
    BN_free(r);
    BN_free(s);
    ECDSA_SIG_free(sig);
    return {};
  }
  unsigned char* der = nullptr;
  const int length = i2d_ECDSA_SIG(sig, &der);
  ECDSA_SIG_free(sig);
  if (length <= 0) return {};
  std::string out(reinterpret_cast<char*>(der), static_cast<std::size_t>(length));
  OPENSSL_free(der);
  return out;
}

}  // namespace

Result<std::string> parsePublicKey(std::string_view text) {
  const bool pem = text.find("-----BEGIN") != std::string_view::npos;
  std::string encoded = pem ? stripPem(text) : std::string(text);
  // Strips only trailing newlines, carriage returns and spaces, as a pasted key often ends in one.
  // Tabs and inner whitespace are left for the decoder to refuse.
  while (!encoded.empty() && (encoded.back() == '\n' || encoded.back() == '\r' || encoded.back() == ' ')) {
    encoded.pop_back();
  }
  auto bytes = decodeBase64(encoded);
  if (!bytes || bytes->empty()) return makeError("Invalid device key: not base64 or PEM");
  std::string spki = *bytes;
  // A 65-byte value starting with 0x04 is taken as a raw uncompressed point and given the SPKI
  // header; any other value must already be SPKI.
  if (spki.size() == kRawPointSize && static_cast<unsigned char>(spki[0]) == 0x04) {
    spki = std::string(reinterpret_cast<const char*>(kP256SpkiPrefix.data()), kP256SpkiPrefix.size()) + spki;
  }
  Pkey key = readSpki(spki);
  if (!key) return makeError("Invalid device key: not a public key");
  if (!isP256(key.get())) return makeError("Invalid device key: only ECDSA P-256 keys are accepted");
  // The canonical bytes, whatever form came in.
  unsigned char* der = nullptr;
  const int length = i2d_PUBKEY(key.get(), &der);
  if (length <= 0) return makeError("Invalid device key: cannot be encoded");
  std::string out(reinterpret_cast<char*>(der), static_cast<std::size_t>(length));
  OPENSSL_free(der);
  return out;
}

std::string keyIdOf(std::string_view spki) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  // Returns an empty key id when hashing fails. keyIdOf and fingerprintOf hash the same SPKI
  // bytes.
  if (EVP_Digest(spki.data(), spki.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) return {};
  return encodeBase64Url(std::string_view(reinterpret_cast<const char*>(digest.data()), length));
}

std::string fingerprintOf(std::string_view spki) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_Digest(spki.data(), spki.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) return {};
  constexpr std::string_view kHex = "0123456789ABCDEF";
  std::string out;
  // Eight digest bytes give 16 hex digits, with a dash before bytes 2, 4 and 6. For example,
  // digest bytes 0xA1 0xB2 0xC3 ... produce a string starting "A1B2-C3".
  for (std::size_t i = 0; i < 8; ++i) {
    if (i > 0 && i % 2 == 0) out += '-';
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0x0F];
  }
  return out;
}

bool verifySignature(std::string_view spki, std::string_view message, std::string_view signature) {
  Pkey key = readSpki(spki);
  if (!key || !isP256(key.get())) return false;
  // A signature of exactly 64 bytes is read as r||s and converted; any other length goes to
  // OpenSSL unchanged as DER.
  const std::string der = signature.size() == kP1363Size ? derFromP1363(signature) : std::string(signature);
  if (der.empty()) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // SHA-256 is applied to the message inside the verify, so callers pass the payload bytes
  // themselves, not a digest.
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1) return false;
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(der.data()), der.size(),
                          reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

}  // namespace vexlo::trust
