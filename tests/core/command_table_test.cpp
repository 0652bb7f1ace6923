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

// What each host command may wait on, which decides where it runs: the
// window's UI thread runs sync commands, so only a command that waits on
// nothing outside the process may be sync.
enum class Waits {
  Nothing,       // memory, a small file of our own: may be sync
  LargeFiles,    // files of any size: async, no limit (a large read is not a hang)
  Outside,       // another program, D-Bus, a credential store, the network: async with a time limit
  Person,        // a prompt the person answers (keyring, elevation, access): async with a time limit
  RunUntilStop,  // a Claude Code run: async, ended by stop_claude rather than a clock
};

struct KindRow {
  const char* name;
  Waits waits;
};

TEST(CommandTable, EveryCommandThatCanWaitRunsOffTheUiThreadUnderALimit) {
  auto platform = platform::makePlatform();
  AppContext context{platform->appDataDir, platform.get()};
  auto table = buildCommandTable(context);
  const std::vector<KindRow> rows = {
      {"admit_alert", Waits::Nothing},                // paired devices: our own small files and signatures
      {"admit_device_message", Waits::Nothing},       // paired devices: our own small files and signatures
      {"admit_permission_answer", Waits::Nothing},    // paired devices: our own small files and signatures
      {"admit_project_request", Waits::Nothing},      // paired devices: our own small files and signatures
      {"admit_schedule", Waits::Nothing},             // paired devices: our own small files and signatures
      {"adopt_project", Waits::Nothing},              // paired devices: our own small files and signatures
      {"answer_permission", Waits::Nothing},          // decides a request held in memory
      {"check_claude", Waits::Outside},               // probes programs and the login shell's PATH
      {"check_claude_auth", Waits::Outside},          // the Keychain tool
      {"configure_windows_power", Waits::Person},     // the elevation prompt
      {"describe_device_key", Waits::Nothing},        // paired devices: our own small files and signatures
      {"ensure_claude_settings", Waits::LargeFiles},  // Claude Code's own files
      {"get_api_key", Waits::Person},                 // the keyring may ask to be unlocked
      {"get_clipboard_file_paths", Waits::Outside},   // xclip, wl-paste, swift
      {"get_file_size", Waits::LargeFiles},
      {"get_or_create_desktop_id", Waits::Nothing},   // a 36-byte file in our data folder
      {"get_signature_requirement", Waits::Nothing},  // paired devices: our own small files and signatures
      {"get_sleep_status", Waits::Nothing},           // a flag in memory
      {"get_system_info", Waits::Outside},            // the hostname tool on macOS
      {"get_usage", Waits::Outside},                  // the network
      {"get_windows_power_status", Waits::Nothing},
      {"install_claude", Waits::Outside},        // downloads and installer scripts
      {"is_project_adopted", Waits::Nothing},    // paired devices: our own small files and signatures
      {"leftover_runs", Waits::Outside},         // the start-up sweep, which stops programs left running
      {"list_paired_devices", Waits::Nothing},   // paired devices: our own small files and signatures
      {"login_claude", Waits::Outside},          // starts a terminal
      {"open_energy_settings", Waits::Outside},  // starts the settings program
      {"open_fda_settings", Waits::Outside},     // starts the settings program
      {"pair_device", Waits::Nothing},           // paired devices: our own small files and signatures
      {"push_send_notice", Waits::Outside},      // the push services, over the network
      {"push_vapid_public_key", Waits::Person},  // the keyring may ask to be unlocked
      {"read_file_bytes", Waits::LargeFiles},
      {"read_mcp_config", Waits::LargeFiles},    // ~/.claude.json keeps every project's history
      {"remove_paired_device", Waits::Nothing},  // paired devices: our own small files and signatures
      {"request_file_access", Waits::Person},    // the system's folder access prompt
      {"restore_windows_power", Waits::Person},  // the elevation prompt
      {"run_claude", Waits::RunUntilStop},
      {"seal_alert", Waits::Nothing},                 // the desktop's own key in its data folder
      {"seal_schedule", Waits::Nothing},              // the desktop's own key in its data folder
      {"set_signature_requirement", Waits::Nothing},  // paired devices: our own small files and signatures
      {"stop_claude", Waits::Nothing},                // sends a signal, waits for nothing
      {"store_api_key", Waits::Person},               // the keyring may ask for a new password
      {"write_mcp_config", Waits::LargeFiles},
      {"write_temp_file", Waits::LargeFiles},
  };

  std::vector<std::string> listed;
  for (const auto& row : rows) listed.emplace_back(row.name);
  EXPECT_EQ(table.names(), listed) << "every command is listed here with what it waits on";

  for (const auto& row : rows) {
    const CommandSpec* spec = table.find(row.name);
    if (spec == nullptr) continue;
    SCOPED_TRACE(row.name);
    switch (row.waits) {
      case Waits::Nothing:
        EXPECT_FALSE(spec->timeLimit.has_value()) << "nothing to wait for, nothing to limit";
        break;
      case Waits::LargeFiles:
      case Waits::RunUntilStop:
        EXPECT_EQ(spec->kind, CommandKind::Async);
        EXPECT_FALSE(spec->timeLimit.has_value());
        break;
      case Waits::Outside:
      case Waits::Person:
        EXPECT_EQ(spec->kind, CommandKind::Async);
        EXPECT_TRUE(spec->timeLimit.has_value());
        break;
    }
  }
}

}  // namespace
}  // namespace vexlo::core
