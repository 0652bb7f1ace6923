#include <gtest/gtest.h>

#include "core/command_table.h"
#include "core/commands.h"
#include "platform/platform.h"
#include "support/recording_sink.h"

namespace vexlo::core {
namespace {

CommandSpec runLike() {
  return {"run_claude",
          {{"onEvent", ArgType::Channel, true},
           {"workDir", ArgType::String, true},
           {"maxTurns", ArgType::UInt32, false},
           {"permissionMode", ArgType::Boolean, false},
           {"data", ArgType::ByteArray, false}},
          CommandKind::Async,
          nullptr};
}

ChannelResolver acceptChannels() {
  return [](const std::string&, const Json& v) -> EventSinkPtr {
    if (!v.is_object() || !v.contains("channel")) return nullptr;
    return std::make_shared<testing::RecordingSink>();
  };
}

struct ValidationCase {
  const char* name;
  const char* args;
  const char* expectedError;  // empty: valid
};

class Validation : public ::testing::TestWithParam<ValidationCase> {};

TEST_P(Validation, AcceptsOrNamesTheArgumentAndCommand) {
  const auto& c = GetParam();
  auto result = validateArgs(runLike(), Json::parse(c.args), acceptChannels());
  if (std::string(c.expectedError).empty()) {
    EXPECT_TRUE(result.ok()) << result.error();
  } else {
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.expectedError);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Validation,
    ::testing::Values(
        ValidationCase{"complete", R"({"onEvent":{"channel":1},"workDir":"/p"})", ""},
        ValidationCase{"optional_null_is_absent", R"({"onEvent":{"channel":1},"workDir":"/p","maxTurns":null})", ""},
        ValidationCase{"unknown_members_ignored", R"({"onEvent":{"channel":1},"workDir":"/p","extra":1})", ""},
        ValidationCase{"max_turns_integral_float", R"({"onEvent":{"channel":1},"workDir":"/p","maxTurns":3.0})", ""},
        ValidationCase{"missing_work_dir", R"({"onEvent":{"channel":1}})",
                       "Missing required argument 'workDir' for command 'run_claude'"},
        ValidationCase{"null_required_is_missing", R"({"onEvent":{"channel":1},"workDir":null})",
                       "Missing required argument 'workDir' for command 'run_claude'"},
        ValidationCase{"wrong_type_work_dir", R"({"onEvent":{"channel":1},"workDir":5})",
                       "Invalid argument 'workDir' for command 'run_claude': expected a string"},
        ValidationCase{"negative_max_turns", R"({"onEvent":{"channel":1},"workDir":"/p","maxTurns":-1})",
                       "Invalid argument 'maxTurns' for command 'run_claude': expected an unsigned 32-bit integer"},
        ValidationCase{"max_turns_too_large", R"({"onEvent":{"channel":1},"workDir":"/p","maxTurns":4294967296})",
                       "Invalid argument 'maxTurns' for command 'run_claude': expected an unsigned 32-bit integer"},
        ValidationCase{"fractional_max_turns", R"({"onEvent":{"channel":1},"workDir":"/p","maxTurns":1.5})",
                       "Invalid argument 'maxTurns' for command 'run_claude': expected an unsigned 32-bit integer"},
        ValidationCase{"string_boolean", R"({"onEvent":{"channel":1},"workDir":"/p","permissionMode":"true"})",
                       "Invalid argument 'permissionMode' for command 'run_claude': expected a boolean"},
        ValidationCase{"byte_out_of_range", R"({"onEvent":{"channel":1},"workDir":"/p","data":[1,256]})",
                       "Invalid argument 'data' for command 'run_claude': expected an array of bytes (0 to 255)"},
        ValidationCase{"bad_channel", R"({"onEvent":"x","workDir":"/p"})",
                       "Invalid argument 'onEvent' for command 'run_claude': expected an event channel"},
        ValidationCase{"missing_channel", R"({"workDir":"/p"})",
                       "Missing required argument 'onEvent' for command 'run_claude'"},
        ValidationCase{"not_an_object", R"([1,2])", "Invalid arguments for command 'run_claude': expected an object"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(CallArgs, ReadsValidatedValues) {
  auto result =
      validateArgs(runLike(), Json::parse(R"({"onEvent":{"channel":1},"workDir":"/p","maxTurns":7,"data":[0,255]})"),
                   acceptChannels());
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result->string("workDir"), "/p");
  EXPECT_EQ(result->optUInt32("maxTurns"), 7u);
  EXPECT_EQ(result->optBool("permissionMode"), std::nullopt);
  EXPECT_EQ(result->bytes("data"), (std::vector<std::uint8_t>{0, 255}));
  EXPECT_TRUE(result->channel("onEvent")->send(Json::object()));
}

TEST(CommandTable, HoldsExactlyTheTwentyFiveHostCommands) {
  auto platform = platform::makePlatform();
  AppContext context{platform->appDataDir, platform.get()};
  auto table = buildCommandTable(context);
  const std::vector<std::string> expected = {"check_claude",
                                             "check_claude_auth",
                                             "configure_windows_power",
                                             "ensure_claude_settings",
                                             "get_api_key",
                                             "get_clipboard_file_paths",
                                             "get_file_size",
                                             "get_or_create_desktop_id",
                                             "get_sleep_status",
                                             "get_system_info",
                                             "get_usage",
                                             "get_windows_power_status",
                                             "install_claude",
                                             "login_claude",
                                             "open_energy_settings",
                                             "open_fda_settings",
                                             "read_file_bytes",
                                             "read_mcp_config",
                                             "request_file_access",
                                             "restore_windows_power",
                                             "run_claude",
                                             "stop_claude",
                                             "store_api_key",
                                             "write_mcp_config",
                                             "write_temp_file"};
  EXPECT_EQ(table.names(), expected);
  for (const char* internal :
       {"find_claude_path", "get_claude_candidates", "is_node_installed", "run_installer_step"}) {
    EXPECT_EQ(table.find(internal), nullptr) << internal;
  }
}

}  // namespace
}  // namespace vexlo::core
