#include "runner/claude_locator.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace vexlo::runner {
namespace {

namespace fs = std::filesystem;

TEST(ClaudeLocator, CandidatesFollowHome) {
  using List = std::vector<std::string>;
  struct Case {
    std::optional<std::string> home;
    List expected;
  };
  // An unknown home folder adds no candidate (never a guessed one).
  for (const auto& c :
       {Case{"/Users/ann", {"/Users/ann/.local/bin/claude", "/usr/local/bin/claude", "/snap/bin/claude"}},
        Case{std::nullopt, {"/usr/local/bin/claude", "/snap/bin/claude"}},
        Case{"", {"/usr/local/bin/claude", "/snap/bin/claude"}}}) {
    HostEnvironment env{c.home, std::nullopt};
    EXPECT_EQ(getClaudeCandidates(env), c.expected) << c.home.value_or("(unset)");
  }
}

// Only absolute PATH folders: an empty entry, "." or a relative folder would
// each mean the working directory (or a folder below it).
TEST(ClaudeLocator, SearchesOnlyAbsoluteFoldersOfPath) {
  const HostEnvironment env{"/h", ":/opt/tools/bin::.:node_modules/.bin:/usr/bin/:"};
  EXPECT_EQ(getClaudeCandidates(env),
            (std::vector<std::string>{"/h/.local/bin/claude", "/usr/local/bin/claude", "/snap/bin/claude",
                                      "/opt/tools/bin/claude", "/usr/bin//claude"}));
}

// A cloned project with an executable named claude, as the working folder:
// it is never taken for Claude Code, whatever PATH holds.
TEST(ClaudeLocator, AProgramNamedClaudeInTheWorkingFolderIsNeverFound) {
  const fs::path dir = fs::temp_directory_path() / ("vexlo-locator-cwd-" + std::to_string(::getpid()));
  fs::create_directories(dir / "home");
  fs::create_directories(dir / "tools");
  std::ofstream(dir / "claude") << "#!/bin/sh\necho pwned\n";
  fs::permissions(dir / "claude", fs::perms::owner_all);
  const fs::path previous = fs::current_path();
  fs::current_path(dir);
  // This machine's own installations stay out of the picture.
  auto probe = [](const std::string& p) {
    return p.rfind("/usr/", 0) != 0 && p.rfind("/snap/", 0) != 0 && pathExists(p);
  };
  const HostEnvironment env{(dir / "home").string(), ":.:./:tools"};
  const auto found = findInstalledClaude(env, probe);
  const auto path = findClaudePath(env, probe);
  fs::current_path(previous);
  EXPECT_EQ(found, std::nullopt);
  EXPECT_EQ(path, (dir / "home" / ".local/bin/claude").string());

  // The same program in an absolute PATH folder is found there.
  fs::copy_file(dir / "claude", dir / "tools" / "claude");
  EXPECT_EQ(findInstalledClaude(HostEnvironment{(dir / "home").string(), (dir / "tools").string()}, probe),
            (dir / "tools" / "claude").string());
  fs::remove_all(dir);
}

TEST(ClaudeLocator, FirstExistingCandidateWinsElseTheFirstCandidate) {
  struct Case {
    const char* name;
    std::set<std::string> existing;
    std::optional<std::string> installed;
  };
  const HostEnvironment env{"/h", "/p"};
  for (const auto& c : std::vector<Case>{
           {"nothing", {}, std::nullopt},
           {"only system copies", {"/usr/local/bin/claude", "/snap/bin/claude"}, "/usr/local/bin/claude"},
           {"home beats everything", {"/p/claude", "/snap/bin/claude", "/h/.local/bin/claude"}, "/h/.local/bin/claude"},
           {"PATH folders last", {"/p/claude", "claude"}, "/p/claude"},
           {"never the bare name", {"claude"}, std::nullopt},
       }) {
    auto probe = [&](const std::string& p) { return c.existing.count(p) > 0; };
    EXPECT_EQ(findInstalledClaude(env, probe), c.installed) << c.name;
    EXPECT_EQ(findClaudePath(env, probe), c.installed.value_or("/h/.local/bin/claude")) << c.name;
  }
}

TEST(ClaudeLocator, ProbeFollowsLinksAndCountsAnyEntry) {
  const fs::path dir = fs::temp_directory_path() / ("vexlo-locator-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "file") << "x";
  fs::create_directory(dir / "adir");
  fs::create_symlink(dir / "file", dir / "good-link");
  fs::create_symlink(dir / "missing", dir / "dangling-link");
  EXPECT_TRUE(pathExists((dir / "file").string()));
  EXPECT_TRUE(pathExists((dir / "adir").string()));
  EXPECT_TRUE(pathExists((dir / "good-link").string()));
  EXPECT_FALSE(pathExists((dir / "dangling-link").string()));
  EXPECT_FALSE(pathExists((dir / "nothing").string()));

  // A directory named claude in the home bin counts as installed.
  fs::create_directories(dir / ".local/bin/claude");
  EXPECT_EQ(findClaudePath(HostEnvironment{dir.string(), std::nullopt}), (dir / ".local/bin/claude").string());
  fs::remove_all(dir);
}

}  // namespace
}  // namespace vexlo::runner
