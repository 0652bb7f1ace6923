#pragma once
// Claude Code's login on macOS: the Keychain item "Claude Code-credentials",
// read with the `security` tool (the item belongs to Claude Code, and the
// tool is what the Keychain's access list already trusts for it).

#include "base/process.h"
#include "provisioning/claude_credentials.h"

namespace vexlo::platform {

class KeychainClaudeCredentials final : public provisioning::ClaudeCredentials {
 public:
  explicit KeychainClaudeCredentials(base::ProcessLauncher& launcher) : m_launcher(launcher) {}

  // The Keychain item, or else the credentials file; the secret is not read.
  bool hasSubscriptionLogin(const std::filesystem::path& home) override;
  // The Keychain item's secret only (a file login does not count here).
  Result<std::string> readDocument(const std::filesystem::path& home) override;

 private:
  base::ProcessLauncher& m_launcher;
};

}  // namespace vexlo::platform
