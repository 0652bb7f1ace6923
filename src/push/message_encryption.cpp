/*
 * Encrypts one push message for a subscription: an ECDH agreement between the sender's P-256 key
 * and the subscription's key, two HKDF rounds keyed first by the auth secret and then by the salt,
 * AES-128-GCM over a single record, and a header before the ciphertext. The four-argument
 * encryptMessage takes the sender key and the salt from the caller, while the two-argument one
 * makes a fresh key and a random salt on each call and then delegates.
 */
#include "push/message_encryption.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include <array>
#include <memory>

namespace vexlo::push {
namespace {

// A record of this size holds any notice; the content coding allows more
// records, but one keeps the body small and the code short.
constexpr std::size_t kTagSize = 16;
// AES-128 key length and GCM nonce length, in bytes.
constexpr std::size_t kKeySize = 16;
constexpr std::size_t kNonceSize = 12;
// The header is the salt, a four-byte record size, a one-byte key length and the sender's raw
// public key.
constexpr std::size_t kHeaderSize = kSaltSize + 4 + 1 + kRawPublicKeySize;
// The last (only) record ends with this delimiter before the tag.
constexpr char kLastRecord = 0x02;

const unsigned char* bytesOf(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

// HKDF with SHA-256, extract and expand as separate steps because RFC 8291
// chains two of them with different salts.
Result<std::string> hkdf(int mode, std::string_view key, std::string_view salt, std::string_view info,
                         std::size_t length) {
  // Fetches HKDF from the default library context; the unique_ptrs free both the KDF and its
  // context on every return.
  std::unique_ptr<EVP_KDF, decltype(&EVP_KDF_free)> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr), EVP_KDF_free);
  if (!kdf) return makeError("HKDF is not available");
  std::unique_ptr<EVP_KDF_CTX, decltype(&EVP_KDF_CTX_free)> ctx(EVP_KDF_CTX_new(kdf.get()), EVP_KDF_CTX_free);
  if (!ctx) return makeError("HKDF is not available");
  char digest[] = "SHA256";
  // Six slots hold the mode, digest, key, optional salt, optional info and end marker, which is
  // the most this function ever fills.
  std::array<OSSL_PARAM, 6> params{};
  std::size_t n = 0;
  params[n++] = OSSL_PARAM_construct_int(OSSL_KDF_PARAM_MODE, &mode);
  params[n++] = OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0);
  params[n++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<char*>(key.data()), key.size());
  // An empty salt or info is left out of the list instead of being passed with zero length.
  if (!salt.empty()) {
    params[n++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<char*>(salt.data()), salt.size());
  }
  if (!info.empty()) {
    params[n++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char*>(info.data()), info.size());
  }
  params[n] = OSSL_PARAM_construct_end();
  std::string out(length, '\0');
  if (EVP_KDF_derive(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), out.size(), params.data()) != 1) {
    return makeError("HKDF failed");
  }
  return out;
}

Result<std::string> extract(std::string_view salt, std::string_view ikm) {
  // Extract yields a 32-byte pseudorandom key, the SHA-256 output size.
  return hkdf(EVP_KDF_HKDF_MODE_EXTRACT_ONLY, ikm, salt, {}, 32);
}

Result<std::string> expand(std::string_view prk, std::string_view info, std::size_t length) {
  return hkdf(EVP_KDF_HKDF_MODE_EXPAND_ONLY, prk, {}, info, length);
}

Result<std::string> sealRecord(std::string_view key, std::string_view nonce, std::string_view record) {
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  // GCM ciphertext is as long as the record, so the tag goes straight after it, at offset
  // record.size().
  std::string out(record.size() + kTagSize, '\0');
  int written = 0;
  int last = 0;
  auto* target = reinterpret_cast<unsigned char*>(out.data());
  // The nonce length is set before the key and nonce are loaded, and the tag is read only after
  // the final step.
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()), nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, bytesOf(key), bytesOf(nonce)) != 1 ||
      EVP_EncryptUpdate(ctx.get(), target, &written, bytesOf(record), static_cast<int>(record.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), target + written, &last) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize), target + record.size()) != 1) {
    return makeError("AES-GCM encryption failed");
  }
  return out;
}

}  // namespace

Result<std::string> encryptMessage(std::string_view plaintext, const SubscriptionKeys& keys, const P256Key& sender,
                                   std::string_view salt) {
  if (keys.auth.size() != kAuthSecretSize) return makeError("the subscription's auth secret is not 16 bytes");
  if (salt.size() != kSaltSize) return makeError("the salt is not 16 bytes");
  // One record: the text, its delimiter and the tag must fit.
  if (plaintext.size() + 1 + kTagSize > kRecordSize) return makeError("the message is too long for one record");
  auto receiver = P256Key::fromPublic(keys.p256dh);
  if (!receiver) return makeError("the subscription's key: " + receiver.error());
  auto shared = sender.agree(*receiver);
  if (!shared) return makeError(shared.error());
  const std::string senderPublic = sender.publicRaw();

  // The subscription's auth secret binds the shared secret to this one
  // subscription; both public keys are part of the info.
  auto prkKey = extract(keys.auth, *shared);
  if (!prkKey) return makeError(prkKey.error());
  // The info is the label, a zero byte, the subscription's public key and then the sender's; the
  // zero is appended on its own because a string literal would end at it.
  std::string keyInfo = "WebPush: info";
  keyInfo += '\0';
  keyInfo += keys.p256dh;
  keyInfo += senderPublic;
  auto ikm = expand(*prkKey, keyInfo, 32);
  if (!ikm) return makeError(ikm.error());
  auto prk = extract(salt, *ikm);
  if (!prk) return makeError(prk.error());
  // The explicit lengths 28 and 24 keep each label's trailing zero byte, which a string_view built
  // from the bare literal would drop.
  auto cek = expand(*prk, std::string_view("Content-Encoding: aes128gcm\0", 28), kKeySize);
  auto nonce = expand(*prk, std::string_view("Content-Encoding: nonce\0", 24), kNonceSize);
  if (!cek || !nonce) return makeError("HKDF failed");

  std::string record(plaintext);
  record += kLastRecord;
  auto sealed = sealRecord(*cek, *nonce, record);
  if (!sealed) return makeError(sealed.error());

  std::string body;
  body.reserve(kHeaderSize + sealed->size());
  body += salt;
  // The record size is written big-endian, most significant byte first.
  body += static_cast<char>((kRecordSize >> 24) & 0xFF);
  body += static_cast<char>((kRecordSize >> 16) & 0xFF);
  body += static_cast<char>((kRecordSize >> 8) & 0xFF);
  body += static_cast<char>(kRecordSize & 0xFF);
  body += static_cast<char>(senderPublic.size());
  body += senderPublic;
  body += *sealed;
  return body;
}

Result<std::string> encryptMessage(std::string_view plaintext, const SubscriptionKeys& keys) {
  auto sender = P256Key::generate();
  if (!sender) return makeError(sender.error());
  std::array<unsigned char, kSaltSize> salt{};
  // Each message gets a fresh salt from RAND_bytes; if no random bytes are available, the call
  // returns an error rather than use the zero-filled array.
  if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1) return makeError("no random bytes for the salt");
  return encryptMessage(plaintext, keys, *sender,
                        std::string_view(reinterpret_cast<const char*>(salt.data()), salt.size()));
}

}  // namespace vexlo::push
