#include "platform/graphics_probe.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.h"

namespace vexlo::platform {
namespace {

TEST(GraphicsProbe, OnlyARenderNodeCountsAsAGpu) {
  struct Case {
    const char* name;
    std::vector<const char*> nodes;  // files in the fake /dev/dri; nullptr entry: no folder at all
    const char* alwaysSoftware;
    GpuPresence want;
  };
  const Case cases[] = {
      {"render node", {"card0", "renderD128"}, nullptr, GpuPresence::Present},
      // A display-only driver (simpledrm, a VM's framebuffer) has a card node but renders nothing.
      {"card without render node", {"card0"}, nullptr, GpuPresence::Absent},
      {"empty folder", {}, nullptr, GpuPresence::Absent},
      {"no folder", {nullptr}, nullptr, GpuPresence::Absent},
      {"Mesa forced to software", {"renderD128"}, "1", GpuPresence::Absent},
      {"forcing switched off", {"renderD128"}, "0", GpuPresence::Present},
      {"forcing empty", {"renderD128"}, "", GpuPresence::Present},
  };
  for (const auto& c : cases) {
    testing::TempDir dir;
    auto dri = dir.path() / "dri";
    if (c.nodes.empty() || c.nodes.front() != nullptr) {
      std::filesystem::create_directory(dri);
      for (const char* node : c.nodes) std::ofstream(dri / node).put('\0');
    }
    const auto got = probeRenderNodes(dri, c.alwaysSoftware);
    EXPECT_EQ(got.gpu, c.want) << c.name;
    EXPECT_FALSE(got.evidence.empty()) << c.name;
  }
}

}  // namespace
}  // namespace vexlo::platform
