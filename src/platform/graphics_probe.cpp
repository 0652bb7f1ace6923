/*
 * Decides whether a hardware render device exists by checking a variable that forces software
 * rendering, then listing the DRI folder for a render node.
 */
#include "platform/graphics_probe.h"

#include <string_view>
#include <system_error>

namespace vexlo::platform {

GraphicsProbe probeRenderNodes(const std::filesystem::path& driFolder, const char* alwaysSoftware) {
  if (alwaysSoftware != nullptr) {
    const std::string_view value(alwaysSoftware);
    // Any non-empty value other than "0" or "false" forces software, e.g. "1" or "yes".
    if (!value.empty() && value != "0" && value != "false")
      return {GpuPresence::Absent, "LIBGL_ALWAYS_SOFTWARE=" + std::string(value)};
  }
  // A missing or unreadable folder sets the error, so the loop ends and the result is Absent.
  std::error_code error;
  for (std::filesystem::directory_iterator entry(driFolder, error), end; !error && entry != end;
       entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (name.starts_with("renderD")) return {GpuPresence::Present, "render node " + entry->path().string()};
  }
  return {GpuPresence::Absent, "no render node in " + driFolder.string()};
}

}  // namespace vexlo::platform
