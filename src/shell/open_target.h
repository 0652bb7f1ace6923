#pragma once
// What the page may hand to the system's default handler: web addresses and
// local files only. Anything else (javascript:, custom app schemes, smb: …)
// could start arbitrary handlers on the user's machine.

#include <optional>
#include <string>

#include "base/result.h"

namespace vexlo::shell {

struct OpenTarget {
  enum class Kind { WebUrl, FileUrl, FilePath };
  Kind kind;
  std::string value;
};

Result<OpenTarget> classifyOpenTarget(const std::string& target);

// The optional program to open with. Only well-known openers and browsers,
// by bare name: the page must not be able to name an arbitrary executable.
Result<std::string> checkOpener(const std::string& program);

}  // namespace vexlo::shell
