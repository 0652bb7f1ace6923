#include "system/desktop_id.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace vexlo::system {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

TEST(DesktopId, AStoredIdWinsTrimmedAndTheFileIsLeftAlone) {
  struct Case {
    const char* name;
    std::string stored;
    std::string expected;
  };
  const Case cases[] = {
      {"spaces and a line break", "  abc\n", "abc"},
      {"a canonical uuid", "0b8f4c1e-2d3a-4b5c-8d9e-0f1a2b3c4d5e", "0b8f4c1e-2d3a-4b5c-8d9e-0f1a2b3c4d5e"},
      {"any non-blank text", "not-a-uuid", "not-a-uuid"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    writeFile(dir / kDesktopIdFileName, c.stored);
    auto id = getOrCreateDesktopId(dir.path(), "FALLBACK");
    ASSERT_TRUE(id) << c.name << ": " << id.error();
    EXPECT_EQ(*id, c.expected) << c.name;
    EXPECT_EQ(readFile(dir / kDesktopIdFileName), c.stored) << c.name;
  }
}

TEST(DesktopId, NoUsableIdStoresTheFallbackByteForByte) {
  struct Case {
    const char* name;
    std::optional<std::string> stored;  // nullopt: no file
  };
  const Case cases[] = {
      {"missing file", std::nullopt},
      {"only spaces", std::string("   ")},
      {"empty file", std::string()},
      {"not UTF-8", std::string("\xFF\xFE id")},
  };
  for (const auto& c : cases) {
    TempDir dir;
    if (c.stored) writeFile(dir / kDesktopIdFileName, *c.stored);
    auto id = getOrCreateDesktopId(dir.path(), " X\n");
    ASSERT_TRUE(id) << c.name << ": " << id.error();
    EXPECT_EQ(*id, " X\n") << c.name;
    EXPECT_EQ(readFile(dir / kDesktopIdFileName), " X\n") << c.name;
  }
}

TEST(DesktopId, FirstIdStaysAcrossCallsAndMissingParentsAreCreated) {
  TempDir root;
  const auto dataDir = root / "share" / "com.vexlo.desktop";
  auto first = getOrCreateDesktopId(dataDir, "first");
  ASSERT_TRUE(first) << first.error();
  auto second = getOrCreateDesktopId(dataDir, "second");
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(*second, "first");
  EXPECT_EQ(readFile(dataDir / kDesktopIdFileName), "first");
  // Nothing but the id is left behind by the write.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dataDir), std::filesystem::directory_iterator()), 1);
}

TEST(DesktopId, FailuresNameTheStep) {
  TempDir root;
  writeFile(root / "plain-file", "x");
  auto underFile = getOrCreateDesktopId(root / "plain-file" / "data", "id");
  ASSERT_FALSE(underFile);
  EXPECT_EQ(underFile.error().rfind("create dir: ", 0), 0u) << underFile.error();

  std::filesystem::create_directories(root / "data" / kDesktopIdFileName);  // a folder where the file goes
  auto overFolder = getOrCreateDesktopId(root / "data", "id");
  ASSERT_FALSE(overFolder);
  EXPECT_EQ(overFolder.error().rfind("write file: ", 0), 0u) << overFolder.error();

  auto unresolved = getOrCreateDesktopId({}, "id");
  ASSERT_FALSE(unresolved);
  EXPECT_NE(unresolved.error().find("application data directory"), std::string::npos);
}

}  // namespace
}  // namespace vexlo::system
