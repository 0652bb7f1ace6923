/*
 * Builds the credentials path under a given home, and either tests whether that file exists or
 * returns its whole text.
 */
#include "provisioning/claude_credentials.h"

#include <system_error>

#include "base/atomic_file.h"

namespace vexlo::provisioning {

std::filesystem::path FileClaudeCredentials::pathUnder(const std::filesystem::path& home) {
  // Appended as text: an empty home gives "/.claude/...", as Claude Code does.
  return std::filesystem::path(home.string() + "/.claude/.credentials.json");
}

bool FileClaudeCredentials::hasSubscriptionLogin(const std::filesystem::path& home) {
  std::error_code ec;
  // Filesystem errors land in ec and read as no login, so this never throws.
  return std::filesystem::exists(pathUnder(home), ec);
}

Result<std::string> FileClaudeCredentials::readDocument(const std::filesystem::path& home) {
  auto content = readFileIfExists(pathUnder(home));
  if (!content) return makeError("Failed to read credentials: " + content.error());
  // A failed read and an absent file give distinct messages; the text itself is not parsed here.
  if (!content->has_value()) return makeError("No Claude Code credentials found");
  return std::move(**content);
}

}  // namespace vexlo::provisioning
