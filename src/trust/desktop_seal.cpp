/*
 * Produces and checks the desktop's own seal, an HMAC-SHA-256 under a 32-byte key kept
 * base64url-encoded in one file of the data folder. seal makes the key on first use while holding
 * the mutex, so two first seals cannot each write a different key. verify only reads the key and
 * treats a missing key as "nothing was ever sealed". Both go through loadKey, which refuses a key
 * file that does not decode to exactly 32 bytes rather than sealing or checking under it.
 */
#include "trust/desktop_seal.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "base/atomic_file.h"
#include "trust/base64url.h"

namespace vexlo::trust {

namespace {

constexpr std::size_t kKeyBytes = 32;

// One-shot HMAC over the payload. The result is the raw tag of `length` bytes, and callers
// base64url-encode it themselves.
Result<std::string> hmac(const std::string& key, std::string_view payload) {
  unsigned char out[EVP_MAX_MD_SIZE];
  std::size_t length = 0;
  if (EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, key.data(), key.size(),
                reinterpret_cast<const unsigned char*>(payload.data()), payload.size(), out, sizeof out,
                &length) == nullptr) {
    return makeError("cannot compute the desktop seal");
  }
  return std::string(reinterpret_cast<const char*>(out), length);
}

}  // namespace

DesktopSeal::DesktopSeal(const std::filesystem::path& dataDir)
    : m_file(dataDir.empty() ? std::filesystem::path() : dataDir / kSealKeyFileName) {}

Result<std::string> DesktopSeal::loadKey(bool create) const {
  if (m_file.empty()) return makeError("the data folder is not known");
  auto existing = readFileIfExists(m_file);
  if (!existing) return makeError(existing.error());
  // When a file is present it must decode to the key, otherwise an error is returned. A fresh key
  // is never made here, since that would make every earlier seal fail to verify.
  if (*existing) {
    auto key = decodeBase64(**existing);
    if (!key || key->size() != kKeyBytes) return makeError("the desktop seal key is damaged");
    return *key;
  }
  // verify passes false, so a missing file comes back as an empty key meaning "no seal was ever
  // made", not as an error.
  if (!create) return std::string();
  std::string key(kKeyBytes, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), static_cast<int>(key.size())) != 1) {
    return makeError("no random bytes for the desktop seal key");
  }
  AtomicWriteOptions options;
  // The key file is readable and writable by its owner only.
  options.mode = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
  auto written = writeFileAtomically(m_file, encodeBase64Url(key), options);
  if (!written) return makeError(written.error());
  return key;
}

Result<std::string> DesktopSeal::seal(std::string_view payload) {
  const std::lock_guard lock(m_mutex);
  auto key = loadKey(true);
  if (!key) return makeError(key.error());
  auto mac = hmac(*key, payload);
  if (!mac) return makeError(mac.error());
  return encodeBase64Url(*mac);
}

Result<bool> DesktopSeal::verify(std::string_view payload, std::string_view seal) const {
  auto key = loadKey(false);
  if (!key) return makeError(key.error());
  if (key->empty()) return false;
  auto mac = hmac(*key, payload);
  if (!mac) return makeError(mac.error());
  const auto given = decodeBase64(seal);
  // Compares only equal-length tags, in constant time. A seal that is not base64 or has another
  // length yields false, not an error.
  return given && given->size() == mac->size() && CRYPTO_memcmp(given->data(), mac->data(), mac->size()) == 0;
}

}  // namespace vexlo::trust
