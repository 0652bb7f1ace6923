#pragma once
// The Anthropic API key that runs hand to Claude Code. It lives in the OS
// credential store unless the person chose this program's own key file
// instead (when the keyring refused, was locked, absent or did not answer):
// the file "api-key" in the application data folder, readable by the owner
// only. Earlier installations kept the key in that same file, unasked; such a
// key is moved into the credential store.

#include <filesystem>
#include <optional>
#include <string>

#include "provisioning/credential_store.h"

namespace vexlo::provisioning {

enum class KeyPlace {
  Remembered,  // wherever the person chose last: the credential store unless the key file was chosen
  KeyFile,     // this program's own key file, and remember that choice
};

class ApiKeyStore {
 public:
  ApiKeyStore(CredentialStore& store, std::filesystem::path appDataDir);

  // The key, trimmed; std::nullopt when none is stored or it is blank. A key
  // still in the plain file is returned even when the credential store fails,
  // so a broken keyring never hides a key the person gave us.
  Result<std::optional<std::string>> get();
  // Errors read "write api key: {error}". The key is either kept whole in one
  // place or, on failure, left where it was before.
  Status store(const std::string& key, KeyPlace place = KeyPlace::Remembered);

  [[nodiscard]] bool keyFileChosen() const;

  static const CredentialId& credentialId();

 private:
  [[nodiscard]] std::filesystem::path keyFile() const;
  [[nodiscard]] std::filesystem::path choiceFile() const;
  Status storeInKeyFile(const std::string& key);
  Result<std::optional<std::string>> moveKeyFileIntoStore(const std::string& content);

  CredentialStore& m_store;
  std::filesystem::path m_appDataDir;
};

}  // namespace vexlo::provisioning
