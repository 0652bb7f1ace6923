#pragma once
// Secrets in the freedesktop Secret Service (GNOME Keyring, KWallet) through
// libsecret. Without a session bus or a running service every call fails
// with libsecret's description; nothing is written anywhere else.
//
// A call may wait for the person (the keyring asks for a password to unlock
// it, or to create a first keyring) or for a service that never answers, so
// each call is cancelled after its time limit; cancelling also dismisses the
// keyring's prompt. Callers run on worker threads, never the UI thread.

#include <chrono>

#include "provisioning/credential_store.h"

namespace vexlo::platform {

class SecretServiceCredentialStore final : public provisioning::CredentialStore {
 public:
  static constexpr std::chrono::milliseconds kCallLimit{60'000};

  explicit SecretServiceCredentialStore(std::chrono::milliseconds callLimit = kCallLimit) : m_callLimit(callLimit) {}

  Result<std::optional<std::string>> read(const provisioning::CredentialId& id) override;
  Status write(const provisioning::CredentialId& id, const std::string& secret) override;

 private:
  std::chrono::milliseconds m_callLimit;
};

}  // namespace vexlo::platform
