#pragma once
// Secrets in the freedesktop Secret Service (GNOME Keyring, KWallet) through
// libsecret. Without a session bus or a running service every call fails
// with libsecret's description; nothing is written anywhere else.

#include "provisioning/credential_store.h"

namespace vexlo::platform {

class SecretServiceCredentialStore final : public provisioning::CredentialStore {
 public:
  Result<std::optional<std::string>> read(const provisioning::CredentialId& id) override;
  Status write(const provisioning::CredentialId& id, const std::string& secret) override;
};

}  // namespace vexlo::platform
