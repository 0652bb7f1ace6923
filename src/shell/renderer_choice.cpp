#include "shell/renderer_choice.h"

#include <algorithm>

#include "base/text.h"

namespace vexlo::shell {

RendererChoice chooseRenderer(const platform::GraphicsProbe& probe, const std::optional<std::string>& override) {
  std::string note;
  if (override) {
    std::string value = base::trimAsciiSpace(*override);
    std::ranges::transform(value, value.begin(), base::asciiLower);
    if (value == "software") return {Renderer::Software, "VEXLO_RENDERER=software"};
    if (value == "default") return {Renderer::Default, "VEXLO_RENDERER=default"};
    // A typo must not silently pick a backend the user did not ask for:
    // say so, and decide as if the variable were unset.
    if (!value.empty()) note = " (VEXLO_RENDERER=" + *override + " ignored: use software or default)";
  }
  switch (probe.gpu) {
    case platform::GpuPresence::Absent:
      return {Renderer::Software, "no GPU, OpenGL would be a software rasteriser: " + probe.evidence + note};
    case platform::GpuPresence::Present:
      return {Renderer::Default, "GPU found: " + probe.evidence + note};
    case platform::GpuPresence::Unknown:
      break;
  }
  return {Renderer::Default, "GPU assumed: " + probe.evidence + note};
}

}  // namespace vexlo::shell
