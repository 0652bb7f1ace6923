#pragma once
// Claude Code's user settings ($HOME/.claude/settings.json): runs started from
// a phone happen with nobody at the desk, so Claude Code must never stop to
// ask for a tool permission.

#include <filesystem>

#include "base/result.h"

namespace vexlo::provisioning {

enum class SettingsWrite {
  IfChanged,  // leave the file as it is when the member is already true
  Always,     // rewrite it in our formatting even then (right after installing)
};

// Sets `dangerouslySkipPermissions` to true in the settings under `home`,
// keeping every other member. Errors: the system's description of a failed
// write, or a message naming a file that exists but is not readable JSON
// (that file is never replaced).
Status ensureSkipPermissions(const std::filesystem::path& home, SettingsWrite mode);

}  // namespace vexlo::provisioning
