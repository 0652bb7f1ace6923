#pragma once
// P-256 keys as Web Push uses them: public keys as the raw uncompressed point
// (65 bytes, 0x04 || x || y, what a browser's PushSubscription gives as
// "p256dh" and takes as applicationServerKey), private keys as the 32-byte
// scalar. OpenSSL does the arithmetic.

#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"

struct evp_pkey_st;

namespace vexlo::push {

inline constexpr std::size_t kRawPublicKeySize = 65;
inline constexpr std::size_t kPrivateScalarSize = 32;

class P256Key {
 public:
  // A fresh key pair from the system's random source.
  static Result<P256Key> generate();
  // The key pair of a stored 32-byte private scalar.
  static Result<P256Key> fromPrivate(std::string_view scalar);
  // A public key only (a subscription's); refused unless a point on the curve.
  static Result<P256Key> fromPublic(std::string_view rawPoint);

  P256Key(P256Key&&) noexcept;
  P256Key& operator=(P256Key&&) noexcept;
  ~P256Key();

  [[nodiscard]] std::string publicRaw() const;
  // Empty for a public key only.
  [[nodiscard]] std::string privateScalar() const;

  // ECDH: the x coordinate shared with `peer` (32 bytes).
  [[nodiscard]] Result<std::string> agree(const P256Key& peer) const;
  // ES256: ECDSA over SHA-256 as JWS writes it, r || s (64 bytes).
  [[nodiscard]] Result<std::string> signEs256(std::string_view message) const;

 private:
  explicit P256Key(evp_pkey_st* key) : m_key(key) {}
  evp_pkey_st* m_key = nullptr;
};

}  // namespace vexlo::push
