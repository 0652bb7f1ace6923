/*
 * Checks the home folder rule of resolveHome. A non-empty absolute HOME wins; failing that, the
 * account's database entry is used if it is absolute. Otherwise the result is an error containing
 * "No home folder" and never a guess. It also checks that homeFromEnv reads HOME alone.
 */
#include "base/env.h"

#include <gtest/gtest.h>

namespace vexlo::base {
namespace {

TEST(Env, TheHomeFolderRule) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    std::filesystem::path accountHome;
    std::filesystem::path expected;  // empty: an error
  };
  const Case cases[] = {
      {"HOME wins", {{"HOME", "/home/ann"}}, "/home/db", "/home/ann"},
      {"unset HOME: the user database", {}, "/home/db", "/home/db"},
      {"empty HOME counts as unset", {{"HOME", ""}}, "/home/db", "/home/db"},
      {"relative HOME counts as unset", {{"HOME", "ann"}}, "/home/db", "/home/db"},
      {"neither: an error, never a guess", {}, "", ""},
      {"a relative database entry is no home", {}, "db", ""},
  };
  for (const auto& c : cases) {
    auto home = resolveHome(fixedEnv(c.env), c.accountHome);
    if (c.expected.empty()) {
      ASSERT_FALSE(home) << c.name;
      EXPECT_NE(home.error().find("No home folder"), std::string::npos) << c.name << ": " << home.error();
    } else {
      ASSERT_TRUE(home) << c.name << ": " << home.error();
      EXPECT_EQ(*home, c.expected) << c.name;
    }
  }
  // homeFromEnv returns a callable. With HOME unset, its result is empty rather than a fallback.
  EXPECT_EQ(*homeFromEnv(fixedEnv({{"HOME", "/h"}}))(), "/h");
  EXPECT_FALSE(homeFromEnv(fixedEnv({}))());
}

}  // namespace
}  // namespace vexlo::base
