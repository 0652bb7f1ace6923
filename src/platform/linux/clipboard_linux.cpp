#include "platform/linux/clipboard_linux.h"

#include <string>
#include <vector>

#include "system/file_uri_list.h"

namespace vexlo::platform {
namespace {

bool isSet(const std::optional<std::string>& value) { return value && !value->empty(); }

base::ProcessSpec readerCommand(bool wayland, const std::string& display, const std::string& mimeType) {
  if (wayland) return base::ProcessSpec::fromArgv({"wl-paste", "--no-newline", "--type", mimeType});
  return base::ProcessSpec::fromArgv(
      {"xclip", "-display", display, "-selection", "clipboard", "-out", "-target", mimeType});
}

}  // namespace

std::string LinuxClipboard::filePathText() {
  const auto display = m_env("DISPLAY");
  std::vector<bool> readers;
  if (isSet(m_env("WAYLAND_DISPLAY"))) readers.push_back(true);
  if (isSet(display)) readers.push_back(false);  // also XWayland, when wl-paste is missing

  for (const bool wayland : readers) {
    bool started = false;
    for (const bool gnome : {false, true}) {
      const auto type = gnome ? "x-special/gnome-copied-files" : "text/uri-list";
      auto output =
          base::runWithTimeLimit(m_launcher, readerCommand(wayland, display.value_or(""), type), kToolTimeout);
      if (!output) break;  // tool not installed: try the next reader
      started = true;
      // The tools' exit status only says whether the format was offered,
      // which an empty output says as well.
      const auto paths = gnome ? system::pathsFromGnomeCopiedFiles(output->out) : system::pathsFromUriList(output->out);
      if (paths.empty()) continue;
      std::string text;
      for (const auto& path : paths) text += path + "\n";
      return text;
    }
    if (started) return {};
  }
  return {};
}

}  // namespace vexlo::platform
