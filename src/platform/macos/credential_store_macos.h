#pragma once
// Generic-password items in the user's login Keychain, through the Security
// framework (a `security` command line would show the secret to every
// process listing).

#include "provisioning/credential_store.h"

namespace vexlo::platform {

class KeychainCredentialStore final : public provisioning::CredentialStore {
 public:
  Result<std::optional<std::string>> read(const provisioning::CredentialId& id) override;
  Status write(const provisioning::CredentialId& id, const std::string& secret) override;
};

}  // namespace vexlo::platform
