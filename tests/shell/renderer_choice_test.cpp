#include "shell/renderer_choice.h"

#include <gtest/gtest.h>

namespace vexlo::shell {
namespace {

using platform::GpuPresence;

TEST(RendererChoice, SoftwareOnlyWithoutAGpuUnlessTheVariableSaysOtherwise) {
  struct Case {
    GpuPresence gpu;
    std::optional<std::string> env;
    Renderer want;
    const char* reasonHas;
  };
  const Case cases[] = {
      {GpuPresence::Absent, std::nullopt, Renderer::Software, "no GPU"},
      {GpuPresence::Present, std::nullopt, Renderer::Default, "GPU found"},
      {GpuPresence::Unknown, std::nullopt, Renderer::Default, "GPU assumed"},
      // The variable wins over the probe, both ways, whatever its case and spacing.
      {GpuPresence::Present, "software", Renderer::Software, "VEXLO_RENDERER=software"},
      {GpuPresence::Absent, "default", Renderer::Default, "VEXLO_RENDERER=default"},
      {GpuPresence::Present, " Software\n", Renderer::Software, "VEXLO_RENDERER=software"},
      // Empty is unset; a value we do not know is reported and the probe decides.
      {GpuPresence::Absent, "", Renderer::Software, "no GPU"},
      {GpuPresence::Absent, "opengl", Renderer::Software, "VEXLO_RENDERER=opengl ignored"},
      {GpuPresence::Present, "sw", Renderer::Default, "VEXLO_RENDERER=sw ignored"},
  };
  for (const auto& c : cases) {
    const auto got = chooseRenderer({c.gpu, "evidence"}, c.env);
    const std::string label = c.env.value_or("(unset)");
    EXPECT_EQ(got.renderer, c.want) << label;
    EXPECT_NE(got.reason.find(c.reasonHas), std::string::npos) << label << ": " << got.reason;
  }
}

}  // namespace
}  // namespace vexlo::shell
