#include "platform/linux/privacy_linux.h"

#include <gtest/gtest.h>

#include "base/env.h"
#include "support/temp_dir.h"

namespace vexlo::platform {
namespace {

using testing::TempDir;

TEST(LinuxPrivacyAccess, ReportsWhetherDocumentsCanBeListed) {
  TempDir withDocs;
  std::filesystem::create_directory(withDocs / "Documents");
  TempDir withoutDocs;
  TempDir docsIsAFile;
  testing::writeFile(docsIsAFile / "Documents", "x");
  const std::pair<const TempDir*, bool> cases[] = {{&withDocs, true}, {&withoutDocs, false}, {&docsIsAFile, false}};
  for (const auto& [home, expected] : cases) {
    LinuxPrivacyAccess privacy(base::homeFromEnv(base::fixedEnv({{"HOME", home->path().string()}})));
    EXPECT_EQ(privacy.requestFileAccess(), expected) << home->path();
  }
}

TEST(LinuxPrivacyAccess, ThereIsNoFullDiskAccessListToOpen) {
  LinuxPrivacyAccess privacy(base::homeFromEnv(base::fixedEnv({})));
  auto opened = privacy.openFullDiskAccessSettings();
  ASSERT_FALSE(opened);
  EXPECT_NE(opened.error().find("macOS"), std::string::npos) << opened.error();
}

}  // namespace
}  // namespace vexlo::platform
