#pragma once
// How one run of Claude Code is started: its arguments, the PATH it gets and
// where the newest private Node.js lives. Pure functions over their inputs.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "approval/permission_mode.h"

namespace vexlo::runner {

struct RunRequest {
  std::string workDir;
  std::string prompt;
  std::string projectId;
  std::string model;           // empty: not passed
  std::uint32_t maxTurns = 0;  // 0: not passed
  std::string systemPrompt;    // empty: not passed
  // The page's `permissionMode`: approve all ("--dangerously-skip-permissions"),
  // ask, read only, or Claude Code's own default.
  approval::PermissionMode permissionMode = approval::PermissionMode::Default;
  // The mode's other arguments (the prompt tool, the tool restrictions), set
  // by the runner once it has prepared them.
  std::vector<std::string> permissionArgs;
  // Built-in tools the run is confined to (tool_confinement.h); empty: not
  // confined. Only with the default or the read-only mode.
  std::vector<std::string> tools;
  // Start in a new empty private folder, removed after the run, instead of
  // `workDir` (scratch_folder.h).
  bool scratchFolder = false;
  std::string sessionId;  // empty or not a session id (isSessionId): not passed
  std::string apiKey;     // empty: ANTHROPIC_API_KEY left as the host has it
};

// Claude Code's session ids are UUIDs (8-4-4-4-12 hexadecimal digits).
bool isSessionId(std::string_view text);

// "--print --verbose --output-format stream-json", the optional flags in a
// fixed order, and the prompt last (also when empty).
std::vector<std::string> buildClaudeArgs(const RunRequest& request);

// The bin folder of the last version folder under "{home}/.nvm/versions/node"
// in plain byte order (not version order), or nullopt when there is none.
std::optional<std::string> findNodeBinDir(const std::string& home);

// The PATH of a run: the home's .local/bin, the Node.js bin folder when there
// is one, then the usual system folders. The host's own PATH is not included.
std::string buildSearchPath(const std::string& home, const std::optional<std::string>& nodeBinDir);

}  // namespace vexlo::runner
