#include "system/temp_file.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace vexlo::system {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

const std::vector<std::uint8_t> kPng = {0x89, 'P', 'N', 'G', 0, 255};

TEST(WriteTempFile, RefusesNamesThatLeaveOrNameTheFolder) {
  TempDir dir;
  const std::pair<std::string, const char*> cases[] = {
      {"a..b.png", "Invalid file name: path traversal not allowed"},
      {"..", "Invalid file name: path traversal not allowed"},
      {"sub/x.png", "Invalid file name: path traversal not allowed"},
      {"/etc/passwd", "Invalid file name: path traversal not allowed"},
      {"sub\\x.png", "Invalid file name: path traversal not allowed"},
      {"", "Invalid file name: not a plain file name"},
      {".", "Invalid file name: not a plain file name"},
      {std::string("x.png\0.sh", 9), "Invalid file name: not a plain file name"},
  };
  for (const auto& [name, error] : cases) {
    auto path = writeTempFile(dir.path(), name, kPng);
    ASSERT_FALSE(path) << name;
    EXPECT_EQ(path.error(), error) << name;
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(WriteTempFile, WritesAndReplacesAndReturnsTheFullPath) {
  TempDir dir;
  auto first = writeTempFile(dir.path(), "vexlo-img-1700000000000.png", kPng);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(*first, (dir / "vexlo-img-1700000000000.png").string());
  EXPECT_EQ(readFile(*first), std::string("\x89PNG\0\xFF", 6));
  // A phone's attachment is the user's alone, whatever the umask says.
  EXPECT_EQ(std::filesystem::status(*first).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  auto second = writeTempFile(dir.path(), "vexlo-img-1700000000000.png", {'n', 'e', 'w'});
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(readFile(*second), "new");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
}

TEST(WriteTempFile, APlantedLinkIsReplacedNotWrittenThrough) {
  TempDir dir;
  writeFile(dir / "victim" / ".bashrc", "original");
  std::filesystem::create_directory(dir / "tmp");
  std::filesystem::create_symlink(dir / "victim" / ".bashrc", dir / "tmp" / "shot.png");
  auto path = writeTempFile(dir / "tmp", "shot.png", kPng);
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(readFile(dir / "victim" / ".bashrc"), "original");
  EXPECT_FALSE(std::filesystem::is_symlink(dir / "tmp" / "shot.png"));
  EXPECT_EQ(readFile(dir / "tmp" / "shot.png").size(), kPng.size());
}

TEST(WriteTempFile, WriteFailuresCarryTheSystemsText) {
  TempDir dir;
  std::filesystem::create_directory(dir / "taken");
  auto folder = writeTempFile(dir.path(), "taken", kPng);
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(), "Failed to write temp file: Is a directory");

  auto missingDir = writeTempFile(dir / "gone", "x.png", kPng);
  ASSERT_FALSE(missingDir);
  EXPECT_EQ(missingDir.error(), "Failed to write temp file: No such file or directory");
}

}  // namespace
}  // namespace vexlo::system
