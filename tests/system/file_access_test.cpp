#include "system/file_access.h"

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace vexlo::system {
namespace {

using testing::TempDir;
using testing::writeFile;

TEST(ProtectedComponent, MatchesWholeComponentsIgnoringAsciiCase) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"/home/me/.ssh/id_ed25519", ".ssh"},
      {"/home/me/.SSH/id_ed25519", ".ssh"},  // named as listed, not as typed
      {"/home/me/.GnuPG/x", ".gnupg"},
      {"/home/me/.aws/credentials", ".aws"},
      {"/Users/me/Library/Keychain/x", "Keychain"},
      {"/Users/me/Library/Keychains/login.keychain-db", "Keychains"},
      {"/home/me/.credentials", ".credentials"},
      {"/home/me/.ssh.txt", std::nullopt},
      {"/home/me/.sshd/x", std::nullopt},
      {"/home/me/my.aws/x", std::nullopt},
      {"/home/me/project/src/main.cpp", std::nullopt},
      // The first protected component from the root decides the name.
      {"/home/me/.aws/.ssh/x", ".aws"},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(protectedComponent(path), expected) << path;
}

TEST(ReadFileBytes, ReturnsTheBytesOfAnOrdinaryFile) {
  TempDir dir;
  const std::string content("\x00\x01\xFFz\n", 5);
  writeFile(dir / "build" / "app.bin", content);
  writeFile(dir / ".ssh.txt", "fine");
  auto bytes = readFileBytes((dir / "build" / ".." / "build" / "app.bin").string());
  ASSERT_TRUE(bytes) << bytes.error();
  EXPECT_EQ(*bytes, (std::vector<std::uint8_t>{0, 1, 255, 'z', '\n'}));
  auto allowed = readFileBytes((dir / ".ssh.txt").string());
  ASSERT_TRUE(allowed) << allowed.error();
  EXPECT_EQ(allowed->size(), 4u);

  writeFile(dir / "empty", "");
  auto empty = readFileBytes((dir / "empty").string());
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_TRUE(empty->empty());
}

TEST(ReadFileBytes, RefusesCredentialFoldersHoweverTheyAreReached) {
  TempDir dir;
  writeFile(dir / ".ssh" / "id_rsa", "secret");
  writeFile(dir / ".aws" / "credentials", "secret");
  std::filesystem::create_directory_symlink(dir / ".ssh", dir / "innocent");
  std::filesystem::create_symlink(dir / ".aws" / "credentials", dir / "notes.txt");
  const std::pair<std::filesystem::path, const char*> cases[] = {
      {dir / ".ssh" / "id_rsa", "Access denied: cannot read from .ssh"},
      {dir / "innocent" / "id_rsa", "Access denied: cannot read from .ssh"},  // link to the folder
      {dir / "notes.txt", "Access denied: cannot read from .aws"},            // link to the file
      {dir / "x" / ".." / ".ssh" / "id_rsa", "Access denied: cannot read from .ssh"},
  };
  std::filesystem::create_directory(dir / "x");
  for (const auto& [path, error] : cases) {
    auto bytes = readFileBytes(path.string());
    ASSERT_FALSE(bytes) << path;
    EXPECT_EQ(bytes.error(), error) << path;
  }
}

TEST(FileCommands, ResolveAndReadErrorsCarryTheSystemsText) {
  TempDir dir;
  const std::string missing = (dir / "nope.png").string();
  auto read = readFileBytes(missing);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), "Invalid path '" + missing + "': No such file or directory");
  auto size = fileSize(missing);
  ASSERT_FALSE(size);
  EXPECT_EQ(size.error(), "Invalid path '" + missing + "': No such file or directory");

  auto folder = readFileBytes(dir.path().string());
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(), "Failed to read file: Is a directory");
}

TEST(FileSize, FollowsLinksAndDoesNotApplyTheProtectedNames) {
  TempDir dir;
  writeFile(dir / ".ssh" / "known_hosts", std::string(1234, 'k'));
  std::filesystem::create_symlink(dir / ".ssh" / "known_hosts", dir / "link");
  for (const auto& path : {dir / ".ssh" / "known_hosts", dir / "link"}) {
    auto size = fileSize(path.string());
    ASSERT_TRUE(size) << size.error();
    EXPECT_EQ(*size, 1234u);
  }
}

}  // namespace
}  // namespace vexlo::system
