#pragma once
// The Anthropic API key that runs hand to Claude Code, kept in the OS
// credential store. Earlier installations kept it in a plain "api-key" file
// in the application data folder; that file is moved into the store.

#include <filesystem>
#include <optional>
#include <string>

#include "provisioning/credential_store.h"

namespace vexlo::provisioning {

class ApiKeyStore {
 public:
  ApiKeyStore(CredentialStore& store, std::filesystem::path appDataDir);

  // The key, trimmed; std::nullopt when none is stored or it is blank.
  Result<std::optional<std::string>> get();
  // Errors read "write api key: {error}".
  Status store(const std::string& key);

  static const CredentialId& credentialId();

 private:
  [[nodiscard]] std::filesystem::path legacyFile() const;

  CredentialStore& m_store;
  std::filesystem::path m_appDataDir;
};

}  // namespace vexlo::provisioning
