#include "provisioning/api_key_store.h"

#include <system_error>

#include "base/atomic_file.h"
#include "base/text.h"

namespace vexlo::provisioning {
namespace {

std::optional<std::string> nonBlank(const std::string& text) {
  std::string key = base::trimAsciiSpace(text);
  if (key.empty()) return std::nullopt;
  return key;
}

}  // namespace

ApiKeyStore::ApiKeyStore(CredentialStore& store, std::filesystem::path appDataDir)
    : m_store(store), m_appDataDir(std::move(appDataDir)) {}

const CredentialId& ApiKeyStore::credentialId() {
  static const CredentialId kId{"com.vexlo.desktop", "anthropic-api-key"};
  return kId;
}

std::filesystem::path ApiKeyStore::legacyFile() const { return m_appDataDir / "api-key"; }

Result<std::optional<std::string>> ApiKeyStore::get() {
  auto stored = m_store.read(credentialId());
  if (!stored) return makeError(stored.error());
  if (stored->has_value()) return nonBlank(**stored);

  auto legacy = readFileIfExists(legacyFile());
  if (!legacy || !legacy->has_value()) return std::optional<std::string>();
  auto key = nonBlank(**legacy);
  if (!key) return std::optional<std::string>();
  // The plain file goes only once the store holds the key: a failed move
  // must not lose it.
  auto moved = m_store.write(credentialId(), **legacy);
  if (!moved) return makeError(moved.error());
  std::error_code ignored;
  std::filesystem::remove(legacyFile(), ignored);
  return key;
}

Status ApiKeyStore::store(const std::string& key) {
  auto written = m_store.write(credentialId(), key);
  if (!written) return makeError("write api key: " + written.error());
  std::error_code ignored;
  std::filesystem::remove(legacyFile(), ignored);
  return okStatus();
}

}  // namespace vexlo::provisioning
