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
  struct Case {
    std::optional<std::string> home;
    std::string first;
  };
  for (const auto& c : {Case{"/Users/ann", "/Users/ann/.local/bin/claude"},
                        Case{std::nullopt, "/home/user/.local/bin/claude"}, Case{"", "/.local/bin/claude"}}) {
    HostEnvironment env{c.home, std::nullopt};
    EXPECT_EQ(getClaudeCandidates(env),
              (std::vector<std::string>{c.first, "/usr/local/bin/claude", "/snap/bin/claude", "claude"}));
  }
}

TEST(ClaudeLocator, FirstExistingCandidateWinsElseTheFirstCandidate) {
  struct Case {
    const char* name;
    std::set<std::string> existing;
    std::optional<std::string> installed;
  };
  const HostEnvironment env{"/h", std::nullopt};
  for (const auto& c : std::vector<Case>{
           {"nothing", {}, std::nullopt},
           {"only system copies", {"/usr/local/bin/claude", "/snap/bin/claude"}, "/usr/local/bin/claude"},
           {"home beats everything", {"claude", "/snap/bin/claude", "/h/.local/bin/claude"}, "/h/.local/bin/claude"},
           {"bare name last", {"claude"}, "claude"},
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
