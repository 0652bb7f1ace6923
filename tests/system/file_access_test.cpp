#include "system/file_access.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_dir.h"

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

// No home or data folder: only the credential folder names apply.
ProtectedPaths namesOnly() { return {{}, {}}; }

TEST(ReadFileBytes, ReturnsTheBytesOfAnOrdinaryFile) {
  TempDir dir;
  const std::string content("\x00\x01\xFFz\n", 5);
  writeFile(dir / "build" / "app.bin", content);
  writeFile(dir / ".ssh.txt", "fine");
  auto bytes = readFileBytes((dir / "build" / ".." / "build" / "app.bin").string(), namesOnly());
  ASSERT_TRUE(bytes) << bytes.error();
  EXPECT_EQ(*bytes, (std::vector<std::uint8_t>{0, 1, 255, 'z', '\n'}));
  auto allowed = readFileBytes((dir / ".ssh.txt").string(), namesOnly());
  ASSERT_TRUE(allowed) << allowed.error();
  EXPECT_EQ(allowed->size(), 4u);

  writeFile(dir / "empty", "");
  auto empty = readFileBytes((dir / "empty").string(), namesOnly());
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
    auto bytes = readFileBytes(path.string(), namesOnly());
    ASSERT_FALSE(bytes) << path;
    EXPECT_EQ(bytes.error(), error) << path;
  }
}

TEST(FileCommands, ResolveAndReadErrorsCarryTheSystemsText) {
  TempDir dir;
  const std::string missing = (dir / "nope.png").string();
  auto read = readFileBytes(missing, namesOnly());
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), "Invalid path '" + missing + "': No such file or directory");
  auto size = fileSize(missing, namesOnly());
  ASSERT_FALSE(size);
  EXPECT_EQ(size.error(), "Invalid path '" + missing + "': No such file or directory");

  auto folder = readFileBytes(dir.path().string(), namesOnly());
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(), "Failed to read file: Is a directory");
}

TEST(FileSize, FollowsLinksAndAppliesTheSameCheckAsReading) {
  TempDir dir;
  writeFile(dir / "build" / "app.zip", std::string(1234, 'k'));
  writeFile(dir / ".ssh" / "known_hosts", "k");
  std::filesystem::create_symlink(dir / "build" / "app.zip", dir / "link");
  std::filesystem::create_symlink(dir / ".ssh" / "known_hosts", dir / "secret-link");
  for (const auto& path : {dir / "build" / "app.zip", dir / "link"}) {
    auto size = fileSize(path.string(), namesOnly());
    ASSERT_TRUE(size) << size.error();
    EXPECT_EQ(*size, 1234u);
  }
  EXPECT_EQ(fileSize((dir / "secret-link").string(), namesOnly()).error(), "Access denied: cannot read from .ssh");
  EXPECT_EQ(fileSize("/dev/zero", namesOnly()).error(), "Failed to stat file: Not a regular file");
}

// The program's own secrets and Claude Code's login, however the path is
// spelled or linked; neighbours with similar names stay readable.
TEST(ProtectedPaths, CoverClaudesLoginAndThisProgramsDataFolder) {
  TempDir dir;
  const auto home = dir / "home";
  const auto data = home / ".local" / "share" / "com.vexlo.desktop";
  writeFile(home / ".claude" / ".credentials.json", "{\"claudeAiOauth\":{}}");
  writeFile(home / ".claude" / "settings.json", "{}");
  writeFile(data / "localcloud" / "token-secret", "s");
  writeFile(data / "webengine" / "Cookies", "c");
  writeFile(data / "api-key", "k");
  writeFile(home / ".local" / "share" / "com.vexlo.desktop-notes" / "a.txt", "fine");
  writeFile(home / ".gnupg" / "private-keys-v1.d" / "k.key", "k");
  writeFile(home / "project" / "dist" / "app.zip", "zip");
  std::filesystem::create_symlink(home / ".claude", home / "project" / "claude-link");
  std::filesystem::create_symlink(data / "localcloud" / "token-secret", home / "project" / "innocent.txt");
  // A second way into the whole home folder, as /home often is.
  std::filesystem::create_directory_symlink(home, dir / "home-link");
  const ProtectedPaths guard(dir / "home-link", data);

  const std::pair<std::filesystem::path, std::optional<std::string>> cases[] = {
      {home / ".claude" / ".credentials.json", ".claude/.credentials.json"},
      {home / "project" / "claude-link" / ".credentials.json", ".claude/.credentials.json"},
      {data / "localcloud" / "token-secret", "com.vexlo.desktop"},
      {home / "project" / "innocent.txt", "com.vexlo.desktop"},
      {data / "webengine" / "Cookies", "com.vexlo.desktop"},
      {data / "api-key", "com.vexlo.desktop"},
      {home / ".gnupg" / "private-keys-v1.d" / "k.key", ".gnupg"},
      {home / ".claude" / "settings.json", std::nullopt},
      {home / ".local" / "share" / "com.vexlo.desktop-notes" / "a.txt", std::nullopt},
      {home / "project" / "dist" / "app.zip", std::nullopt},
  };
  for (const auto& [path, name] : cases) {
    auto read = readFileBytes(path.string(), guard);
    if (name) {
      EXPECT_EQ(read.error(), "Access denied: cannot read from " + *name) << path;
      EXPECT_EQ(fileSize(path.string(), guard).error(), "Access denied: cannot read from " + *name) << path;
    } else {
      EXPECT_TRUE(read) << path << ": " << read.error();
    }
  }

  // Letter case: a case-insensitive volume (macOS) opens the same file, so
  // the check ignores case whatever this file system does.
  const auto canonicalHome = std::filesystem::canonical(home);
  EXPECT_EQ(guard.protectedName(canonicalHome / ".CLAUDE" / ".Credentials.JSON"), ".claude/.credentials.json");
  EXPECT_EQ(guard.protectedName(canonicalHome / ".local" / "share" / "COM.VEXLO.DESKTOP" / "api-key"),
            "com.vexlo.desktop");
}

// Only regular files are read, and only up to the limit: a device never
// ends, a pipe never answers, a huge file would not fit a message.
TEST(ReadFileBytes, RefusesDevicesPipesAndFilesAboveTheLimit) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  writeFile(dir / "big.bin", std::string(101, 'b'));
  writeFile(dir / "fits.bin", std::string(100, 'f'));
  const std::pair<std::filesystem::path, const char*> refused[] = {
      {"/dev/zero", "Failed to read file: Not a regular file"},
      {dir / "pipe", "Failed to read file: Not a regular file"},
      {dir / "big.bin", "Failed to read file: File too large"},
  };
  for (const auto& [path, error] : refused) EXPECT_EQ(readFileBytes(path.string(), namesOnly(), 100).error(), error);
  auto fits = readFileBytes((dir / "fits.bin").string(), namesOnly(), 100);
  ASSERT_TRUE(fits) << fits.error();
  EXPECT_EQ(fits->size(), 100u);
}

}  // namespace
}  // namespace vexlo::system
