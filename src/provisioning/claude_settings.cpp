#include "provisioning/claude_settings.h"

#include <system_error>

#include "base/atomic_file.h"
#include "provisioning/shared_json_file.h"

namespace vexlo::provisioning {

Status ensureSkipPermissions(const std::filesystem::path& home, SettingsWrite mode) {
  const auto folder = home / ".claude";
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);  // the write below reports a real problem

  const auto path = folder / "settings.json";
  SharedJsonFile file = readSharedJsonFile(path);
  if (file.state == SharedJsonFile::State::Broken) return makeError(notReplacedMessage(path, file.problem));
  if (file.state == SharedJsonFile::State::Missing) file.document = Json::object();

  Json& root = file.document;
  if (mode == SettingsWrite::IfChanged && root.is_object()) {
    auto it = root.find("dangerouslySkipPermissions");
    if (it != root.end() && it->is_boolean() && it->get<bool>()) return okStatus();
  }
  // A root that is not an object is Claude Code's problem, not ours to fix.
  if (root.is_object()) root["dangerouslySkipPermissions"] = true;
  // The settings file may be a link into the user's dotfiles: the link stays.
  AtomicWriteOptions options;
  options.throughUserLink = true;
  return writeFileAtomically(path, prettyJson(root), options);
}

}  // namespace vexlo::provisioning
