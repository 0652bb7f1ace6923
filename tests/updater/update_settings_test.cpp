// Where the program looks for updates: the build's server and key, which a
// test build (and only a test build) lets the environment replace, so that
// a test can update a packaged program from a loopback server.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "shell/updater_commands.h"
#include "updater/update_config.h"

namespace vexlo::shell {
namespace {

struct SettingsCase {
  const char* name;
  bool testBuild;
  std::map<std::string, std::string> environment;
  std::string expectedBaseUrl;  // "<build>": the build's own setting
  std::string expectedKey;
};

class UpdateSettings : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(UpdateSettings, TakeTheEnvironmentOnlyInATestBuild) {
  const SettingsCase& c = GetParam();
  std::map<std::string, int> reads;
  const base::EnvLookup env = [&](const std::string& name) -> std::optional<std::string> {
    ++reads[name];
    auto it = c.environment.find(name);
    return it == c.environment.end() ? std::nullopt : std::optional(it->second);
  };
  const auto config = buildUpdaterConfig("/opt/somewhere/vexlo", env, c.testBuild);
  const auto built = [](const std::string& expected, const char* setting) {
    return expected == "<build>" ? std::string(setting) : expected;
  };
  EXPECT_EQ(config.baseUrl, built(c.expectedBaseUrl, updater::build::kUpdateBaseUrl));
  EXPECT_EQ(config.publicKey, built(c.expectedKey, updater::build::kUpdatePublicKey));
  // A release build does not even look.
  if (!c.testBuild) {
    EXPECT_TRUE(reads.empty());
  }
}

const std::map<std::string, std::string> kBoth = {{"VEXLO_TEST_UPDATE_BASE_URL", "http://127.0.0.1:4000"},
                                                  {"VEXLO_TEST_UPDATE_PUBLIC_KEY", "a2V5"}};

INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateSettings,
    ::testing::Values(SettingsCase{"TestBuildWithBothVariables", true, kBoth, "http://127.0.0.1:4000", "a2V5"},
                      SettingsCase{"TestBuildWithOnlyTheServer",
                                   true,
                                   {{"VEXLO_TEST_UPDATE_BASE_URL", "http://127.0.0.1:4000"}},
                                   "http://127.0.0.1:4000",
                                   "<build>"},
                      SettingsCase{"TestBuildWithoutVariables", true, {}, "<build>", "<build>"},
                      SettingsCase{"ReleaseBuildIgnoresTheVariables", false, kBoth, "<build>", "<build>"}),
    [](const ::testing::TestParamInfo<SettingsCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace vexlo::shell
