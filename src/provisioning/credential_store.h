#pragma once
// The operating system's store for secrets (macOS Keychain, Secret Service on
// Linux, Credential Manager on Windows). Secrets never go to plain files: when
// no store is reachable the calls fail.

#include <optional>
#include <string>

#include "base/result.h"

namespace vexlo::provisioning {

struct CredentialId {
  std::string service;
  std::string account;
};

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  // std::nullopt when the store holds no such item; an error when the store
  // itself cannot be used (locked, not running, access refused).
  virtual Result<std::optional<std::string>> read(const CredentialId& id) = 0;
  // Adds the item or replaces its secret.
  virtual Status write(const CredentialId& id, const std::string& secret) = 0;
};

}  // namespace vexlo::provisioning
