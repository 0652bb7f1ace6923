#pragma once
// Claude Code's own JSON files (its settings, its state file with the MCP
// list) are read and rewritten by us while Claude Code does the same. We
// change only our members and never replace a file we could not fully read:
// its state file holds far more than the MCP list.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/result.h"

namespace vexlo::provisioning {

struct SharedJsonFile {
  enum class State {
    Missing,  // no such file
    Parsed,   // `document` holds the content
    Broken,   // exists but unreadable or not JSON; `problem` says why
  };
  State state = State::Missing;
  Json document;
  std::string problem;
};

SharedJsonFile readSharedJsonFile(const std::filesystem::path& path);

// Two-space indentation, members sorted by key in byte order, text kept
// as UTF-8 rather than escaped.
std::string prettyJson(const Json& document);

// A parser error without the parser's quote of the input, which may be part
// of a secret: the position and the kind of fault only.
std::string describeJsonError(const Json::exception& error);

// The error for a file that is left alone because it could not be read.
std::string notReplacedMessage(const std::filesystem::path& path, const std::string& problem);

}  // namespace vexlo::provisioning
