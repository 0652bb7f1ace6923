/*
 * A table test of resolveAppDataDir. Each case fixes the layout, the environment and the home from
 * the account database, and names the folder it expects.
 */
#include "system/app_data_dir.h"

#include <gtest/gtest.h>

#include "base/env.h"

namespace vexlo::system {
namespace {

TEST(AppDataDir, FollowsEachSystemsRulesAndNeverGoesRelative) {
  struct Case {
    const char* name;
    DataDirLayout layout;
    std::map<std::string, std::string> env;
    std::filesystem::path accountHome;
    std::filesystem::path expected;
  };
  // Per these cases, XDG_DATA_HOME counts only when it is absolute and non-empty, and HOME is
  // preferred to the account home. macOS ignores XDG variables, and Windows uses APPDATA alone. An
  // empty expected path means no folder rather than a relative one.
  const Case cases[] = {
      {"xdg data home",
       DataDirLayout::Xdg,
       {{"XDG_DATA_HOME", "/x/data"}, {"HOME", "/home/me"}},
       "/home/pw",
       "/x/data/com.vexlo.desktop"},
      {"relative xdg is ignored",
       DataDirLayout::Xdg,
       {{"XDG_DATA_HOME", "data"}, {"HOME", "/home/me"}},
       "",
       "/home/me/.local/share/com.vexlo.desktop"},
      {"empty xdg is ignored",
       DataDirLayout::Xdg,
       {{"XDG_DATA_HOME", ""}, {"HOME", "/home/me"}},
       "",
       "/home/me/.local/share/com.vexlo.desktop"},
      {"no HOME: user database", DataDirLayout::Xdg, {}, "/home/pw", "/home/pw/.local/share/com.vexlo.desktop"},
      {"nothing known", DataDirLayout::Xdg, {{"HOME", ""}}, "", ""},
      {"macOS",
       DataDirLayout::MacOS,
       {{"HOME", "/Users/me"}, {"XDG_DATA_HOME", "/x"}},
       "",
       "/Users/me/Library/Application Support/com.vexlo.desktop"},
      {"macOS relative HOME", DataDirLayout::MacOS, {{"HOME", "me"}}, "", ""},
      {"Windows",
       DataDirLayout::Windows,
       {{"APPDATA", "/c/Users/me/AppData/Roaming"}},
       "",
       "/c/Users/me/AppData/Roaming/com.vexlo.desktop"},
      {"Windows without APPDATA", DataDirLayout::Windows, {{"HOME", "/home/me"}}, "/home/pw", ""},
  };
  // The case name goes into the failure message so a failing row can be told apart.
  for (const auto& c : cases)
    EXPECT_EQ(resolveAppDataDir(c.layout, base::fixedEnv(c.env), c.accountHome), c.expected) << c.name;
}

}  // namespace
}  // namespace vexlo::system
