/*
 * Wraps OpenSSL's EVP_PKEY for P-256 in P256Key, which owns one handle and frees it when destroyed
 * or moved from. The three factories check their input with the low-level EC_GROUP/EC_POINT calls,
 * then build the EVP_PKEY through keyFromParams from the group name, the raw public point and, for
 * a key pair, the private scalar. The other methods read the key back as raw bytes, derive an ECDH
 * secret with a peer key, or sign in the fixed r || s form JWS uses. Each method makes its own
 * OpenSSL context per call, so a key holds nothing but its handle.
 */
#include "push/p256_key.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/param_build.h>

#include <array>
#include <utility>

namespace vexlo::push {
namespace {

constexpr const char* kGroup = "prime256v1";

// Lets std::unique_ptr call the matching OpenSSL free function, so every early return below
// releases what was already allocated.
template <class T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using Bignum = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>>;
using ParamBuild = std::unique_ptr<OSSL_PARAM_BLD, Deleter<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>>;
using Params = std::unique_ptr<OSSL_PARAM, Deleter<OSSL_PARAM, OSSL_PARAM_free>>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX, EVP_MD_CTX_free>>;
using Group = std::unique_ptr<EC_GROUP, Deleter<EC_GROUP, EC_GROUP_free>>;
using Point = std::unique_ptr<EC_POINT, Deleter<EC_POINT, EC_POINT_free>>;
using Signature = std::unique_ptr<ECDSA_SIG, Deleter<ECDSA_SIG, ECDSA_SIG_free>>;

const unsigned char* bytesOf(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

// The key made from parameters: the group, the public point and, for a key
// pair, the private scalar.
EVP_PKEY* keyFromParams(std::string_view rawPoint, const BIGNUM* scalar) {
  // The builder copies the group name (length 0 means up to the terminator), the public point and,
  // only when `scalar` is given, the private scalar. Any failed push returns null with nothing
  // leaked.
  ParamBuild build(OSSL_PARAM_BLD_new());
  if (!build || OSSL_PARAM_BLD_push_utf8_string(build.get(), OSSL_PKEY_PARAM_GROUP_NAME, kGroup, 0) != 1 ||
      OSSL_PARAM_BLD_push_octet_string(build.get(), OSSL_PKEY_PARAM_PUB_KEY, rawPoint.data(), rawPoint.size()) != 1 ||
      (scalar != nullptr && OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_PRIV_KEY, scalar) != 1)) {
    return nullptr;
  }
  Params params(OSSL_PARAM_BLD_to_param(build.get()));
  PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
  EVP_PKEY* key = nullptr;
  // The selection follows `scalar`: a key pair when a scalar was pushed, otherwise a public key
  // only. On success the caller owns the returned EVP_PKEY and must hand it to a P256Key or free
  // it.
  if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
      EVP_PKEY_fromdata(ctx.get(), &key, scalar != nullptr ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY, params.get()) !=
          1) {
    return nullptr;
  }
  return key;
}

// Whether the raw bytes are a point on the curve (fromdata alone does not
// check that).
bool isOnCurve(std::string_view rawPoint) {
  Group group(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1));
  if (!group) return false;
  Point point(EC_POINT_new(group.get()));
  // All three tests must pass: the bytes parse as a point, the point lies on the curve, and it is
  // not the point at infinity.
  return point && EC_POINT_oct2point(group.get(), point.get(), bytesOf(rawPoint), rawPoint.size(), nullptr) == 1 &&
         EC_POINT_is_on_curve(group.get(), point.get(), nullptr) == 1 &&
         EC_POINT_is_at_infinity(group.get(), point.get()) == 0;
}

}  // namespace

// The moved-from key is left with a null handle; publicRaw and privateScalar then return empty
// strings.
P256Key::P256Key(P256Key&& other) noexcept : m_key(std::exchange(other.m_key, nullptr)) {}
P256Key& P256Key::operator=(P256Key&& other) noexcept {
  // The self-move check keeps `a = std::move(a)` from freeing the handle it is about to keep.
  if (this != &other) {
    EVP_PKEY_free(m_key);
    m_key = std::exchange(other.m_key, nullptr);
  }
  return *this;
}
P256Key::~P256Key() { EVP_PKEY_free(m_key); }

Result<P256Key> P256Key::generate() {
  EVP_PKEY* key = EVP_EC_gen(kGroup);
  if (key == nullptr) return makeError("could not make a P-256 key pair");
  return P256Key(key);
}

Result<P256Key> P256Key::fromPrivate(std::string_view scalar) {
  if (scalar.size() != kPrivateScalarSize) return makeError("a P-256 private key is 32 bytes");
  Group group(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1));
  Bignum d(BN_bin2bn(bytesOf(scalar), static_cast<int>(scalar.size()), nullptr));
  if (!group || !d) return makeError("could not read the P-256 private key");
  // The scalar is read big-endian and must lie in [1, n-1], where n is the group order; zero or
  // anything at or above n is not a valid private key.
  if (BN_is_zero(d.get()) || BN_cmp(d.get(), EC_GROUP_get0_order(group.get())) >= 0) {
    return makeError("not a P-256 private key");
  }
  Point point(EC_POINT_new(group.get()));
  std::array<unsigned char, kRawPublicKeySize> raw{};
  // fromdata needs the public point next to the scalar, so it is computed here as d·G (generator
  // times scalar, no second point) and written uncompressed into exactly 65 bytes.
  if (!point || EC_POINT_mul(group.get(), point.get(), d.get(), nullptr, nullptr, nullptr) != 1 ||
      EC_POINT_point2oct(group.get(), point.get(), POINT_CONVERSION_UNCOMPRESSED, raw.data(), raw.size(), nullptr) !=
          raw.size()) {
    return makeError("could not derive the P-256 public key");
  }
  EVP_PKEY* key = keyFromParams(std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size()), d.get());
  if (key == nullptr) return makeError("could not read the P-256 private key");
  return P256Key(key);
}

Result<P256Key> P256Key::fromPublic(std::string_view rawPoint) {
  // The length, the 0x04 prefix and the curve check run before keyFromParams, which would accept a
  // point that is not on the curve.
  if (rawPoint.size() != kRawPublicKeySize || rawPoint[0] != 0x04 || !isOnCurve(rawPoint)) {
    return makeError("not an uncompressed P-256 public key");
  }
  EVP_PKEY* key = keyFromParams(rawPoint, nullptr);
  if (key == nullptr) return makeError("not an uncompressed P-256 public key");
  return P256Key(key);
}

std::string P256Key::publicRaw() const {
  std::array<unsigned char, kRawPublicKeySize> raw{};
  std::size_t length = 0;
  // Returns an empty string when there is no handle or the encoded point is not exactly 65 bytes.
  if (m_key == nullptr ||
      EVP_PKEY_get_octet_string_param(m_key, OSSL_PKEY_PARAM_PUB_KEY, raw.data(), raw.size(), &length) != 1 ||
      length != raw.size()) {
    return {};
  }
  return {reinterpret_cast<const char*>(raw.data()), length};
}

std::string P256Key::privateScalar() const {
  BIGNUM* d = nullptr;
  // A public-only key has no private scalar, so the lookup fails and the result is empty. On
  // success the caller owns the BIGNUM, which `owned` frees.
  if (m_key == nullptr || EVP_PKEY_get_bn_param(m_key, OSSL_PKEY_PARAM_PRIV_KEY, &d) != 1) return {};
  Bignum owned(d);
  std::array<unsigned char, kPrivateScalarSize> out{};
  // Padding to 32 bytes keeps leading zero bytes: a scalar whose top byte is 0 still gives 32
  // bytes, not 31.
  if (BN_bn2binpad(d, out.data(), static_cast<int>(out.size())) != static_cast<int>(out.size())) return {};
  std::string scalar(reinterpret_cast<const char*>(out.data()), out.size());
  // Wipes the stack copy; the returned string still holds the scalar.
  OPENSSL_cleanse(out.data(), out.size());
  return scalar;
}

Result<std::string> P256Key::agree(const P256Key& peer) const {
  PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, m_key, nullptr));
  std::size_t length = 0;
  if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 || EVP_PKEY_derive_set_peer(ctx.get(), peer.m_key) != 1 ||
      EVP_PKEY_derive(ctx.get(), nullptr, &length) != 1) {
    return makeError("ECDH with the subscription's key failed");
  }
  std::string secret(length, '\0');
  if (EVP_PKEY_derive(ctx.get(), reinterpret_cast<unsigned char*>(secret.data()), &length) != 1) {
    return makeError("ECDH with the subscription's key failed");
  }
  secret.resize(length);
  return secret;
}

Result<std::string> P256Key::signEs256(std::string_view message) const {
  MdCtx ctx(EVP_MD_CTX_new());
  std::size_t length = 0;
  // DigestSign follows the same two-call pattern: the size first, then the signature, which
  // OpenSSL gives in DER.
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, m_key) != 1 ||
      EVP_DigestSign(ctx.get(), nullptr, &length, bytesOf(message), message.size()) != 1) {
    return makeError("could not sign the VAPID token");
  }
  std::string der(length, '\0');
  if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(der.data()), &length, bytesOf(message),
                     message.size()) != 1) {
    return makeError("could not sign the VAPID token");
  }
  const unsigned char* p = bytesOf(der);
  Signature sig(d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(length)));
  if (!sig) return makeError("could not sign the VAPID token");
  // DER stores r and s with variable lengths, so each is parsed back and padded to 32 bytes: an r
  // of 31 bytes gets one leading zero, keeping the output at exactly 64 bytes.
  std::array<unsigned char, 64> out{};
  if (BN_bn2binpad(ECDSA_SIG_get0_r(sig.get()), out.data(), 32) != 32 ||
      BN_bn2binpad(ECDSA_SIG_get0_s(sig.get()), out.data() + 32, 32) != 32) {
    return makeError("could not sign the VAPID token");
  }
  return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

}  // namespace vexlo::push
