#pragma once
// Whether this machine has a graphics device to render with, found without
// creating a GL context: asking the driver for GL_RENDERER costs a context
// and a driver load at every start, while the device nodes answer the
// question that matters (is there hardware at all) for the price of a
// directory listing.

#include <filesystem>
#include <string>

namespace vexlo::platform {

enum class GpuPresence {
  Present,  // a hardware render device is there
  Absent,   // OpenGL can only be a software rasteriser
  Unknown,  // this OS gives no cheap answer; assume the usual desktop
};

struct GraphicsProbe {
  GpuPresence gpu = GpuPresence::Unknown;
  std::string evidence;  // what was looked at, for the verbose log
};

// The probe for this OS.
GraphicsProbe probeGraphics();

// Linux: a GPU driver (i915, amdgpu, nouveau, virtio-gpu with 3D…) exposes a
// render node under /dev/dri; without one, Mesa can only offer llvmpipe or
// softpipe. LIBGL_ALWAYS_SOFTWARE set to a true value also forces Mesa's
// software path. Takes the folder and the variable so a test can fake both.
GraphicsProbe probeRenderNodes(const std::filesystem::path& driFolder, const char* alwaysSoftware);

}  // namespace vexlo::platform
