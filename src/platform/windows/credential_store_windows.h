#pragma once
// Generic credentials in the Windows Credential Manager of the current user.

#include "provisioning/credential_store.h"

namespace vexlo::platform {

class WindowsCredentialStore final : public provisioning::CredentialStore {
 public:
  Result<std::optional<std::string>> read(const provisioning::CredentialId& id) override;
  Status write(const provisioning::CredentialId& id, const std::string& secret) override;
};

}  // namespace vexlo::platform
