#pragma once
// Message encryption for Web Push (RFC 8291): the "aes128gcm" content coding
// (RFC 8188) in one record, keyed by ECDH between a one-off key pair of ours
// and the subscription's key, and the subscription's auth secret. Only the
// browser that made the subscription can read the message; the push service
// in between sees its length.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"
#include "push/p256_key.h"

namespace vexlo::push {

inline constexpr std::size_t kAuthSecretSize = 16;
inline constexpr std::size_t kSaltSize = 16;
inline constexpr std::uint32_t kRecordSize = 4096;

struct SubscriptionKeys {
  std::string p256dh;  // raw public point, 65 bytes
  std::string auth;    // 16 bytes
};

// The request body: header (salt, record size, our public key) and the one
// record. `sender` and `salt` are fresh for every message; tests pass fixed
// ones to reproduce a known body.
Result<std::string> encryptMessage(std::string_view plaintext, const SubscriptionKeys& keys, const P256Key& sender,
                                   std::string_view salt);

// The same with a new sender key and salt.
Result<std::string> encryptMessage(std::string_view plaintext, const SubscriptionKeys& keys);

}  // namespace vexlo::push
