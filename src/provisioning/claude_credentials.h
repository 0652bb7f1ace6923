#pragma once
// Where Claude Code keeps its own login: the Keychain item "Claude
// Code-credentials" on macOS, the file $HOME/.claude/.credentials.json
// elsewhere. Both hold the same JSON document ({"claudeAiOauth":{...}}). It
// belongs to Claude Code; we only test for it and read the access token for
// the usage query.

#include <filesystem>
#include <string>

#include "base/result.h"

namespace vexlo::provisioning {

class ClaudeCredentials {
 public:
  virtual ~ClaudeCredentials() = default;
  // Whether Claude Code holds a subscription login, without reading it.
  virtual bool hasSubscriptionLogin(const std::filesystem::path& home) = 0;
  // The stored document's text, or the error the usage query reports.
  virtual Result<std::string> readDocument(const std::filesystem::path& home) = 0;
};

// $HOME/.claude/.credentials.json (Linux, Windows).
class FileClaudeCredentials final : public ClaudeCredentials {
 public:
  static std::filesystem::path pathUnder(const std::filesystem::path& home);
  bool hasSubscriptionLogin(const std::filesystem::path& home) override;
  Result<std::string> readDocument(const std::filesystem::path& home) override;
};

}  // namespace vexlo::provisioning
