#pragma once
// What the page may hand to the system's default handler: web addresses and
// local files only. Anything else (javascript:, custom app schemes, smb: …)
// could start arbitrary handlers on the user's machine.

#include <filesystem>
#include <optional>
#include <string>

#include "base/result.h"

namespace vexlo::shell {

struct OpenTarget {
  enum class Kind { WebUrl, FileUrl, FilePath };
  Kind kind;
  std::string value;
  // The local file a FileUrl or FilePath names (percent-decoded); empty for
  // web addresses.
  std::string localPath;
};

// File addresses must name this machine (no host, or "localhost").
Result<OpenTarget> classifyOpenTarget(const std::string& target);

// True for files the system would run rather than show: anything with an
// execute bit, and launchers by name (.desktop entries, .app bundles,
// .command scripts and their kin on other systems), also behind a symbolic
// link. Such files are revealed in the file manager instead of opened.
bool isLauncher(const std::filesystem::path& path);

// The optional program to open with. Only well-known openers and browsers,
// by bare name: the page must not be able to name an arbitrary executable.
Result<std::string> checkOpener(const std::string& program);

}  // namespace vexlo::shell
