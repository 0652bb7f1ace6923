// Which files an answer may send: the real file commands against a home
// folder with a cloned repository whose links point at the user's secrets.
#include "system/file_access.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "command_call.h"
#include "support/temp_dir.h"
#include "system/contained_file.h"
#include "system/secret_names.h"
#include "system/system_commands.h"

namespace vexlo::system {
namespace {

namespace fs = std::filesystem;
using testing::callCommand;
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

TEST(SecretNames, KeysTokensAndPasswordStoresButNotOrdinarySources) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"id_rsa", "id_*"},
      {"ID_ED25519.pub", "id_*"},
      {"server.PEM", "*.pem"},
      {"master.key", "*.key"},
      {"release.keystore", "*.keystore"},
      {"upload.jks", "*.jks"},
      {"prod.env", "*.env"},
      {"prod.env.local", "*.env.*"},
      {"client_secret_1234.json", "*secret*"},
      {"application_default_credentials.json", "*credentials*"},
      {"Vault.kdbx", "*.kdbx"},
      {"logins.json", "logins.json"},
      {"Login Data", "login data"},
      {"_netrc", "_netrc"},
      {"kubeconfig", "kubeconfig"},
      {"terraform.tfstate", "*.tfstate"},
      {"Chrome Passwords.csv", "*passwords*"},
      {"serviceAccountKey.json", "*serviceaccount*.json"},
      {"my-app-firebase-adminsdk-x1y2.json", "*adminsdk*.json"},
      {"key.properties", "key.properties"},
      {"keystore.properties", "keystore.properties"},
      {"signing.properties", "signing.properties"},
      {"auth.json", "auth.json"},
      {"token.json", "token.json"},
      {"tokens.json", "tokens.json"},
      {"AuthKey_ABC123.p8", "*.p8"},
      {"private.asc", "*.asc"},
      {"backup.gpg", "*.gpg"},
      {"krb5.keytab", "*.keytab"},
      {"gradle.properties", std::nullopt},
      {"package.json", std::nullopt},
      {"tokenizer.json", std::nullopt},
      {"main.c", std::nullopt},
      {"environment.ts", std::nullopt},
      {"keyboard.c", std::nullopt},
      {"identity.md", std::nullopt},
      {"monkey.py", std::nullopt},
      {"app-release.apk", std::nullopt},
      {"report.pdf", std::nullopt},
      {"forgot-password.tsx", std::nullopt},
  };
  for (const auto& [name, pattern] : cases) EXPECT_EQ(secretPattern(name), pattern) << name;
}

// A home folder as an attacker would like it: secrets beside a cloned
// repository (the project) whose links point at them.
struct Home {
  TempDir dir;
  fs::path home = dir / "home";
  fs::path repo = home / "repo";
  fs::path data = home / ".local" / "share" / "com.vexlo.desktop";
  core::CommandTable table;

  Home() {
    writeFile(home / ".netrc", "machine github.com password hunter2");
    writeFile(home / ".ssh" / "id_rsa", "-----BEGIN OPENSSH PRIVATE KEY-----");
    writeFile(home / "other" / ".env", "STRIPE_KEY=sk_live");
    writeFile(home / ".claude" / ".credentials.json", "{}");
    writeFile(data / "localcloud" / "token-secret", "s");

    writeFile(repo / "app" / "main.c", "int main(){}\n");
    writeFile(home / ".config" / "gh" / "hosts.yml", "oauth_token: gho_x");
    writeFile(home / "Library" / "Application Support" / "x" / "a.txt", "a");
    writeFile(home / "AppData" / "Roaming" / "x" / "a.txt", "a");
    writeFile(home / "work" / "secrets" / "app" / "a.txt", "a");
    writeFile(repo / "dist" / "app-release.apk", std::string("PK\x03\x04\x00\xff", 6));
    writeFile(repo / "docs" / ".ssh.txt.md", "hidden by its dot");
    writeFile(repo / ".git" / "config", "[remote]");
    writeFile(repo / ".env", "TOKEN=1");
    writeFile(repo / "keys" / "id_rsa", "key");
    writeFile(repo / "certs" / "server.pem", "pem");
    writeFile(repo / "config" / "credentials" / "prod.json", "{}");
    fs::create_directories(repo / "build");
    ::mkfifo((repo / "pipe").c_str(), 0600);
    fs::create_symlink("../../.netrc", repo / "app" / "readme");
    fs::create_symlink("/proc/self/environ", repo / "app" / "env");
    fs::create_symlink("../../other/.env", repo / "app" / "settings");
    fs::create_directory_symlink("../../.ssh", repo / "app" / "keys");
    fs::create_symlink("../../.claude/.credentials.json", repo / "app" / "login.json");
    fs::create_symlink(data / "localcloud" / "token-secret", repo / "app" / "notes.txt");
    fs::create_symlink("../dist/app-release.apk", repo / "app" / "latest.apk");  // stays inside

    Services services;
    services.homeDir = home;
    services.appDataDir = data;
    registerCommands(table, services);
  }

  [[nodiscard]] Result<Json> read(const fs::path& path, const fs::path& folder) const {
    return callCommand(table, "read_file_bytes", {{"path", path.string()}, {"projectFolder", folder.string()}});
  }
  [[nodiscard]] Result<Json> size(const fs::path& path, const fs::path& folder) const {
    return callCommand(table, "get_file_size", {{"path", path.string()}, {"projectFolder", folder.string()}});
  }
};

TEST(FileCommands, ServeOnlyOrdinaryFilesInsideTheProjectFolder) {
  const Home h;
  struct Case {
    fs::path path;
    std::string why;  // empty: served
  };
  const Case cases[] = {
      {h.repo / "app" / "main.c", ""},
      {h.repo / "app" / ".." / "app" / "main.c", ""},
      {h.repo / "dist" / "app-release.apk", ""},
      {h.repo / "app" / "latest.apk", ""},  // a link that stays inside
      // Links in the cloned repository that lead out of it.
      {h.repo / "app" / "readme", "it lies outside the project folder '" + h.repo.string() + "'"},
      {h.repo / "app" / "settings", "it lies outside the project folder '" + h.repo.string() + "'"},
      {h.repo / "app" / "env", "it is in the system folder /proc"},
      {h.repo / "app" / "keys" / "id_rsa", "it is in the protected place .ssh"},
      {h.repo / "app" / "login.json", "it is in the protected place .claude/.credentials.json"},
      {h.repo / "app" / "notes.txt", "it is in the protected place com.vexlo.desktop"},
      // The user's secrets named directly.
      {h.home / ".netrc", "it lies outside the project folder '" + h.repo.string() + "'"},
      {h.home / "other" / ".env", "it lies outside the project folder '" + h.repo.string() + "'"},
      {h.home / ".ssh" / "id_rsa", "it is in the protected place .ssh"},
      {"/proc/self/environ", "it is in the system folder /proc"},
      {"/dev/zero", "it is in the system folder /dev"},
      // Inside the project, but hidden or named like a secret.
      {h.repo / ".git" / "config", "it is hidden (.git)"},
      {h.repo / ".env", "it is hidden (.env)"},
      {h.repo / "docs" / ".ssh.txt.md", "it is hidden (.ssh.txt.md)"},
      {h.repo / "keys" / "id_rsa", "its name looks like a secret (id_rsa)"},
      {h.repo / "certs" / "server.pem", "its name looks like a secret (server.pem)"},
      {h.repo / "config" / "credentials" / "prod.json", "its name looks like a secret (credentials)"},
      // Inside, but not a file with an end.
      {h.repo / "pipe", "it is not a regular file"},
      {h.repo / "build", "it is not a regular file"},
      {h.repo, "it is not a regular file"},
      {"app/main.c", "it is not an absolute path"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    auto bytes = h.read(c.path, h.repo);
    auto size = h.size(c.path, h.repo);
    if (c.why.empty()) {
      ASSERT_TRUE(bytes) << bytes.error();
      ASSERT_TRUE(size) << size.error();
      std::error_code ec;
      const auto expected = fs::file_size(c.path, ec);
      EXPECT_EQ(bytes->size(), expected);
      EXPECT_EQ(*size, expected);
    } else {
      const std::string error = "Access denied: cannot read '" + c.path.string() + "': " + c.why;
      ASSERT_FALSE(bytes);
      EXPECT_EQ(bytes.error(), error);
      ASSERT_FALSE(size);
      EXPECT_EQ(size.error(), error);
    }
  }
  EXPECT_EQ(*h.read(h.repo / "dist" / "app-release.apk", h.repo), Json({80, 75, 3, 4, 0, 255}));
}

// The folder the page names must be a project, not a way to reach everything.
TEST(FileCommands, RefuseProjectFoldersThatHoldTheWholeHomeOrNoProject) {
  const Home h;
  const auto file = h.repo / "app" / "main.c";
  const std::string denied = "Access denied: cannot read '" + file.string() + "': ";
  const auto canonicalHome = fs::canonical(h.home).string();
  const std::pair<std::string, std::string> cases[] = {
      {"/", denied + "the project folder '/' is the file system's root"},
      {h.home.string(), denied + "the project folder '" + canonicalHome + "' holds the whole home folder"},
      {h.dir.path().string(),
       denied + "the project folder '" + fs::canonical(h.dir.path()).string() + "' holds the whole home folder"},
      {(h.home / ".ssh").string(),
       denied + "the project folder '" + canonicalHome + "/.ssh' is in the protected place .ssh"},
      // Settings and program data folders: their tokens go by every name.
      {(h.home / ".config" / "gh").string(), denied + "the project folder '" + canonicalHome +
                                                 "/.config/gh' lies in the hidden or secret-named folder .config"},
      {(h.home / ".config").string(),
       denied + "the project folder '" + canonicalHome + "/.config' lies in the hidden or secret-named folder .config"},
      {(h.home / "Library" / "Application Support" / "x").string(),
       denied + "the project folder '" + canonicalHome +
           "/Library/Application Support/x' is in the program data folder Library"},
      {(h.home / "AppData" / "Roaming" / "x").string(),
       denied + "the project folder '" + canonicalHome + "/AppData/Roaming/x' is in the program data folder AppData"},
      {(h.home / "work" / "secrets" / "app").string(),
       denied + "the project folder '" + canonicalHome +
           "/work/secrets/app' lies in the hidden or secret-named folder secrets"},
      {"/etc", denied + "the project folder '/etc' is in the settings folder /etc"},
      {"", denied + "no project folder was given"},
      {"repo", "Invalid project folder 'repo': not an absolute path"},
      {(h.home / "gone").string(),
       "Invalid project folder '" + (h.home / "gone").string() + "': No such file or directory"},
      {file.string(), "Invalid project folder '" + file.string() + "': Not a directory"},
  };
  for (const auto& [folder, error] : cases) {
    SCOPED_TRACE(folder);
    auto bytes = h.read(file, folder);
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error(), error);
  }
  // A missing file, and a folder argument left out.
  const auto missing = h.repo / "nope.png";
  EXPECT_EQ(h.read(missing, h.repo).error(), "Invalid path '" + missing.string() + "': No such file or directory");
  EXPECT_EQ(h.size(missing, h.repo).error(), "Invalid path '" + missing.string() + "': No such file or directory");
  EXPECT_FALSE(callCommand(h.table, "read_file_bytes", {{"path", file.string()}}));
  // A folder deeper in the home folder with ordinary names is a project.
  EXPECT_TRUE(h.read(h.repo / "app" / "main.c", h.repo));
  // Control characters cut or disguise a path: refused before anything is resolved.
  for (const std::string& path : {file.string() + std::string(1, '\0') + ".png", file.string() + "\n"}) {
    EXPECT_EQ(h.read(path, h.repo).error(), "Access denied: cannot read '" + path + "': it holds a control character");
  }
}

TEST(FileCommands, ReadingStopsAtTheLimit) {
  TempDir dir;
  writeFile(dir / "big.bin", std::string(101, 'b'));
  writeFile(dir / "fits.bin", std::string(100, 'f'));
  writeFile(dir / "empty", "");
  const ProtectedPaths guard({}, {});
  const std::string folder = dir.path().string();
  EXPECT_EQ(readFileBytes((dir / "big.bin").string(), folder, guard, 100).error(),
            "Failed to read file: File too large");
  EXPECT_EQ(readFileBytes((dir / "fits.bin").string(), folder, guard, 100)->size(), 100U);
  EXPECT_TRUE(readFileBytes((dir / "empty").string(), folder, guard, 100)->empty());
  // A file that grows after it was opened and measured: reading still stops.
  auto growing = ContainedFile::open(fs::canonical(dir.path()), "fits.bin");
  ASSERT_TRUE(growing.ok());
  EXPECT_EQ(growing.size(), 100U);
  writeFile(dir / "fits.bin", std::string(200, 'g'));
  EXPECT_EQ(growing.readAll(100).error(), "File too large");
}

// What is opened is judged, not what the path said a moment before: a name
// on the way that has become a link since the path was resolved, and files
// of the kernel's own file systems wherever they are reached.
TEST(ContainedFile, RefusesWhatChangedAfterResolvingAndLiveSystemFiles) {
  TempDir temp;
  const fs::path dir = fs::canonical(temp.path());
  writeFile(dir / "project" / "out" / "a.txt", "a");
  writeFile(dir / "elsewhere" / "a.txt", "secret");
  fs::create_directory_symlink(dir / "elsewhere", dir / "project" / "swapped");
  fs::create_symlink(dir / "elsewhere" / "a.txt", dir / "project" / "link.txt");
  // The project folder's own parent swapped for a link after it was resolved.
  writeFile(dir / "decoy" / "project" / "out" / "a.txt", "secret");
  fs::create_directory_symlink(dir / "decoy", dir / "moved");
  struct Case {
    fs::path folder;
    fs::path relative;
    ContainedFile::Refusal refusal;
  };
  const Case cases[] = {
      {dir / "project", "out/a.txt", ContainedFile::Refusal::None},
      {dir / "project", "swapped/a.txt", ContainedFile::Refusal::ChangedOnTheWay},
      {dir / "project", "link.txt", ContainedFile::Refusal::ChangedOnTheWay},
      {dir / "project", "out", ContainedFile::Refusal::NotRegular},
      {dir / "moved" / "project", "out/a.txt", ContainedFile::Refusal::ChangedOnTheWay},
      {fs::canonical("/proc/self"), "environ", ContainedFile::Refusal::PseudoFile},
      {"/sys/kernel", "uevent_seqnum", ContainedFile::Refusal::PseudoFile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.relative.string());
    auto file = ContainedFile::open(c.folder, c.relative);
    EXPECT_EQ(file.failure().refusal, c.refusal);
    EXPECT_EQ(file.ok(), c.refusal == ContainedFile::Refusal::None) << file.failure().error;
  }
  auto file = ContainedFile::open(dir / "project", "out/a.txt");
  EXPECT_EQ(file.size(), 1U);
  EXPECT_EQ(*file.readAll(10), "a");
}

}  // namespace
}  // namespace vexlo::system
