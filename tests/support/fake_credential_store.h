#pragma once
// An in-memory credential store for tests, with switchable failures.

#include <map>
#include <mutex>
#include <utility>

#include "provisioning/credential_store.h"

namespace vexlo::provisioning {

class FakeCredentialStore final : public CredentialStore {
 public:
  Result<std::optional<std::string>> read(const CredentialId& id) override {
    std::lock_guard lock(m_mutex);
    if (!m_failure.empty()) return makeError(m_failure);
    auto it = m_items.find({id.service, id.account});
    if (it == m_items.end()) return std::optional<std::string>();
    return std::optional<std::string>(it->second);
  }

  Status write(const CredentialId& id, const std::string& secret) override {
    std::lock_guard lock(m_mutex);
    if (!m_failure.empty()) return makeError(m_failure);
    if (!m_writeFailure.empty()) return makeError(m_writeFailure);
    m_items[{id.service, id.account}] = secret;
    return okStatus();
  }

  // Every later call fails with `message`; empty to heal.
  void failWith(std::string message) {
    std::lock_guard lock(m_mutex);
    m_failure = std::move(message);
  }

  // Later writes fail with `message` (reads still work); empty to heal.
  void failWithOnWrite(std::string message) {
    std::lock_guard lock(m_mutex);
    m_writeFailure = std::move(message);
  }

  std::size_t size() {
    std::lock_guard lock(m_mutex);
    return m_items.size();
  }

 private:
  std::mutex m_mutex;
  std::string m_failure;
  std::string m_writeFailure;
  std::map<std::pair<std::string, std::string>, std::string> m_items;
};

}  // namespace vexlo::provisioning
