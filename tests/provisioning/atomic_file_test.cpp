// Whole-file replacement: a reader never sees a mix of old and new content,
// new files get the usual permissions, and a failed write leaves nothing.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <thread>

#include "base/atomic_file.h"
#include "support/recording_sink.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace vexlo {
namespace {

using testing::modeOf;
using testing::readFile;
using testing::TempDir;

std::size_t entriesIn(const std::filesystem::path& folder) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++n;
  return n;
}

TEST(AtomicFile, ConcurrentReaderSeesOnlyWholeVersions) {
  TempDir dir;
  const auto path = dir.path() / "state.json";
  const std::string a(std::size_t{256} * 1024, 'a');
  const std::string b(std::size_t{128} * 1024, 'b');
  ASSERT_TRUE(writeFileAtomically(path, a).ok());

  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!done) {
      const std::string seen = readFile(path);
      if (seen != a && seen != b) ++torn;
    }
  });
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(writeFileAtomically(path, i % 2 == 0 ? b : a).ok());
  done = true;
  reader.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(entriesIn(dir.path()), 1u);
}

TEST(AtomicFile, NewFileGetsTheUmaskDefault) {
  TempDir dir;
  const mode_t old = ::umask(027);
  const auto written = writeFileAtomically(dir.path() / "new.json", "{}");
  ::umask(old);
  ASSERT_TRUE(written.ok());
  EXPECT_EQ(modeOf(dir.path() / "new.json"), 0640u);
  EXPECT_EQ(readFile(dir.path() / "new.json"), "{}");
}

// The one link policy: a link is replaced unless the caller vouches for it
// as the user's own, and then the link stays and its target gets the content.
TEST(AtomicFile, ALinkIsReplacedUnlessTheCallerTrustsIt) {
  TempDir dir;
  const auto target = dir.path() / "dotfiles" / "real.json";
  testing::writeFile(target, "old");
  const auto link = dir.path() / "link.json";
  std::filesystem::create_symlink(target, link);

  AtomicWriteOptions trusted;
  trusted.throughUserLink = true;
  ASSERT_TRUE(writeFileAtomically(link, "through", trusted).ok());
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(readFile(target), "through");

  ASSERT_TRUE(writeFileAtomically(link, "replaced").ok());
  EXPECT_FALSE(std::filesystem::is_symlink(link));
  EXPECT_EQ(readFile(link), "replaced");
  EXPECT_EQ(readFile(target), "through");
}

TEST(AtomicFile, AGivenModeWinsOverTheReplacedFilesBits) {
  TempDir dir;
  const auto path = dir.path() / "private.bin";
  testing::writeFile(path, "x");
  std::filesystem::permissions(path, std::filesystem::perms::all);
  AtomicWriteOptions options;
  options.mode = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
  ASSERT_TRUE(writeFileAtomically(path, "y", options).ok());
  EXPECT_EQ(modeOf(path), 0600u);
}

TEST(AtomicFile, FailuresReportTheCauseAndLeaveNoTemporaryFile) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "taken" / "inner");
  auto onDirectory = writeFileAtomically(dir.path() / "taken", "x");
  ASSERT_FALSE(onDirectory.ok());
  EXPECT_EQ(onDirectory.error(), "Is a directory");
  EXPECT_EQ(entriesIn(dir.path()), 1u);

  auto noFolder = writeFileAtomically(dir.path() / "missing" / "f.json", "x");
  ASSERT_FALSE(noFolder.ok());
  EXPECT_EQ(noFolder.error(), "No such file or directory");
}

TEST(AtomicFile, ReadDistinguishesMissingFromUnreadable) {
  TempDir dir;
  auto missing = readFileIfExists(dir.path() / "none");
  ASSERT_TRUE(missing.ok());
  EXPECT_FALSE(missing->has_value());
  auto underFile = readFileIfExists(dir.path() / "none" / "deeper");
  ASSERT_TRUE(underFile.ok());
  EXPECT_FALSE(underFile->has_value());

  EXPECT_EQ(readFileIfExists(dir.path()).error(), "Is a directory");
  testing::writeFile(dir.path() / "f", std::string("a\0b", 3));
  EXPECT_EQ(readFileIfExists(dir.path() / "f").value(), std::string("a\0b", 3));
}

}  // namespace
}  // namespace vexlo
