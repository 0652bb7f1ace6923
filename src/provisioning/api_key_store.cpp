#include "provisioning/api_key_store.h"

#include <iostream>
#include <system_error>

#include "base/atomic_file.h"
#include "base/text.h"

namespace vexlo::provisioning {
namespace {

namespace fs = std::filesystem;

constexpr const char* kKeyFileChoice = "file\n";

std::optional<std::string> nonBlank(const std::string& text) {
  std::string key = base::trimAsciiSpace(text);
  if (key.empty()) return std::nullopt;
  return key;
}

}  // namespace

ApiKeyStore::ApiKeyStore(CredentialStore& store, fs::path appDataDir)
    : m_store(store), m_appDataDir(std::move(appDataDir)) {}

const CredentialId& ApiKeyStore::credentialId() {
  static const CredentialId kId{"com.vexlo.desktop", "anthropic-api-key"};
  return kId;
}

fs::path ApiKeyStore::keyFile() const { return m_appDataDir / "api-key"; }

// The person's choice of the key file, kept beside it so that the next start
// neither asks the keyring again nor moves the key back into it.
fs::path ApiKeyStore::choiceFile() const { return m_appDataDir / "api-key-store"; }

bool ApiKeyStore::keyFileChosen() const {
  auto choice = readFileIfExists(choiceFile());
  return choice && choice->has_value() && base::trimAsciiSpace(**choice) == "file";
}

Result<std::optional<std::string>> ApiKeyStore::get() {
  auto inFile = readFileIfExists(keyFile());
  const std::optional<std::string> fileContent = inFile ? *inFile : std::nullopt;
  if (keyFileChosen()) {
    if (!inFile) return makeError("read api key: " + inFile.error());
    return fileContent ? nonBlank(*fileContent) : std::nullopt;
  }

  auto stored = m_store.read(credentialId());
  if (!stored) {
    if (fileContent && nonBlank(*fileContent)) return nonBlank(*fileContent);
    return makeError(stored.error());
  }
  if (stored->has_value()) return nonBlank(**stored);
  if (!fileContent || !nonBlank(*fileContent)) return std::optional<std::string>();
  return moveKeyFileIntoStore(*fileContent);
}

// The plain file goes only once the store holds the key; when the store
// refuses, the key is still handed out from the file.
Result<std::optional<std::string>> ApiKeyStore::moveKeyFileIntoStore(const std::string& content) {
  if (auto moved = m_store.write(credentialId(), content); !moved) {
    std::cerr << "[ApiKey] The key file stays: the credential store refused it: " << moved.error() << '\n';
    return nonBlank(content);
  }
  std::error_code ignored;
  fs::remove(keyFile(), ignored);
  return nonBlank(content);
}

Status ApiKeyStore::store(const std::string& key, KeyPlace place) {
  if (place == KeyPlace::KeyFile || keyFileChosen()) return storeInKeyFile(key);
  auto written = m_store.write(credentialId(), key);
  if (!written) return makeError("write api key: " + written.error());
  std::error_code ignored;
  fs::remove(keyFile(), ignored);
  return okStatus();
}

// The key first, whole or not at all; the choice after it, so a failure in
// between leaves a key file that get() still reads.
Status ApiKeyStore::storeInKeyFile(const std::string& key) {
  std::error_code ec;
  fs::create_directories(m_appDataDir, ec);
  if (ec) return makeError("write api key: " + ec.message());
  AtomicWriteOptions ownerOnly;
  ownerOnly.mode = fs::perms::owner_read | fs::perms::owner_write;
  if (auto written = writeFileAtomically(keyFile(), key, ownerOnly); !written) {
    return makeError("write api key: " + written.error());
  }
  if (auto chosen = writeFileAtomically(choiceFile(), kKeyFileChoice, ownerOnly); !chosen) {
    return makeError("write api key: " + chosen.error());
  }
  return okStatus();
}

}  // namespace vexlo::provisioning
