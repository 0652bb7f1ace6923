#pragma once
// This install's VAPID key pair: made once, kept as a secret in the OS
// credential store (never in a file), its public half published for phones
// to subscribe with. A new key would orphan every subscription, so a store
// that cannot be read is an error, never a reason to make another.

#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "base/result.h"
#include "push/p256_key.h"

namespace vexlo::push {

// Where the secret lives (the host wires the credential store in).
struct SecretAccess {
  std::function<Result<std::optional<std::string>>()> read;
  std::function<Status(const std::string& secret)> write;
};

class VapidKeyStore {
 public:
  explicit VapidKeyStore(SecretAccess access) : m_access(std::move(access)) {}

  // The stored key, or a new one stored first. Read from the store once per
  // process.
  Result<P256Key> key();

 private:
  SecretAccess m_access;
  std::mutex m_mutex;  // two first sends at once make one key
  std::optional<std::string> m_scalar;
};

}  // namespace vexlo::push
