/*
 * Hands out this install's P-256 signing key, preferring the cached scalar, then the credential
 * store, then a freshly generated key that is written to the store before being cached.
 */
#include "push/vapid_key_store.h"

#include "base/text.h"
#include "trust/base64url.h"

namespace vexlo::push {

Result<P256Key> VapidKeyStore::key() {
  std::lock_guard lock(m_mutex);
  // Once cached, the store is never read again; the mutex lets concurrent first calls agree on one
  // key.
  if (m_scalar) return P256Key::fromPrivate(*m_scalar);
  if (!m_access.read || !m_access.write) return makeError("no credential store for the notice key");
  auto stored = m_access.read();
  if (!stored) return makeError("read the notice key: " + stored.error());
  if (stored->has_value()) {
    auto scalar = trust::decodeBase64(base::trimAsciiSpace(**stored));
    if (scalar) {
      auto key = P256Key::fromPrivate(*scalar);
      if (key) {
        m_scalar = *scalar;
        return key;
      }
    }
    // Unreadable: the phones' subscriptions made with it are useless too, so
    // a new key is no loss.
  }
  // Reached when nothing is stored or the stored text does not decode to a key; the scalar is
  // cached only after the write succeeds.
  auto fresh = P256Key::generate();
  if (!fresh) return makeError(fresh.error());
  const std::string scalar = fresh->privateScalar();
  if (auto saved = m_access.write(trust::encodeBase64Url(scalar)); !saved) {
    return makeError("store the notice key: " + saved.error());
  }
  m_scalar = scalar;
  return fresh;
}

}  // namespace vexlo::push
