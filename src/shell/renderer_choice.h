#pragma once
// Which scene graph backend draws the window. On a machine whose only
// OpenGL is a software rasteriser (Mesa llvmpipe/softpipe), the GL backend
// rasterises every frame through an emulated GPU pipeline; Qt's software
// backend paints the same frames with far less CPU. With a GPU the default
// backend stays. VEXLO_RENDERER=software|default overrides the probe.

#include <optional>
#include <string>

#include "platform/graphics_probe.h"

namespace vexlo::shell {

enum class Renderer { Default, Software };

struct RendererChoice {
  Renderer renderer = Renderer::Default;
  std::string reason;  // one line for --verbose
};

RendererChoice chooseRenderer(const platform::GraphicsProbe& probe, const std::optional<std::string>& override);

}  // namespace vexlo::shell
