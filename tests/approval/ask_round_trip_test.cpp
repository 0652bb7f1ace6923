// The whole road of an asking run with real processes: run_claude with
// permissionMode "ask" starts the substitute claude, which starts
// `vexlo mcp-approve` from the per-run config; the helper asks the service
// over the private socket; the request shows as an event and is answered
// through answer_permission in the same command table.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>

#include "approval/approval_commands.h"
#include "approval/approval_service.h"
#include "core/dispatcher.h"
#include "platform/platform.h"
#include "platform/posix/local_socket_posix.h"
#include "runner/runner_commands.h"
#include "support/recording_sink.h"
#include "support/temp_dir.h"

namespace vexlo::approval {
namespace {

namespace fs = std::filesystem;
using vexlo::testing::RecordingSink;
using vexlo::testing::TempDir;

template <class F>
bool eventually(F condition, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return condition();
}

class AskRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(m_home.path() / ".local/bin");
    fs::create_directories(m_home.path() / "project");
    fs::create_directories(m_home.path() / "scenarios");
    // The substitute claude is linked into the temporary home's .local/bin, the home the host
    // environment below reports; the two variables tell it where its scenarios are and where to
    // record its arguments and environment.
    fs::create_symlink(FAKE_CLAUDE_PATH, m_home.path() / ".local/bin/claude");
    ::setenv("FAKE_CLAUDE_SCENARIO_DIR", (m_home.path() / "scenarios").c_str(), 1);
    ::setenv("FAKE_CLAUDE_RECORD", (m_home.path() / "record.json").c_str(), 1);
    // A scenario that asks to write a file, then reports what came of it.
    std::ofstream(m_home.path() / "scenarios" / "write.jsonl")
        << R"({"stdout":{"type":"system","subtype":"init","model":"m","session_id":"s-1"}})"
        << "\n"
        << R"({"askPermission":{"tool_name":"Write","input":{"file_path":"{{cwd}}/out.txt","content":"hello"},)"
        << R"("tool_use_id":"toolu_9"}})"
        << "\n"
        << R"({"stdout":{"type":"result","subtype":"success","is_error":false,"num_turns":2,)"
        << R"("result":"{{tool_result}}"}})"
        << "\n";

    auto environment = [home = m_home.path().string()] { return runner::HostEnvironment{home, std::nullopt}; };
    // The service listens on sockets under m_runtime and decides with a broker on the real steady
    // clock; VEXLO_BIN is the program the per-run config starts as the helper.
    m_service =
        std::make_shared<ApprovalService>(std::make_shared<platform::PosixLocalSockets>(m_runtime.path()),
                                          std::make_shared<ApprovalBroker>(std::make_shared<SteadyClock>()), VEXLO_BIN);
    auto runner = std::make_shared<runner::ClaudeRunner>(platform::systemProcessLauncher(),
                                                         std::make_shared<runner::RunRegistry>(), environment);
    // The runner reaches the broker through the service and answer_permission through
    // sharedBroker, so an answer from the table decides the helper's request.
    runner->setApprovals(m_service);
    runner::Services services{runner, environment, nullptr, m_service};
    runner::registerCommands(m_table, services);
    registerCommands(m_table, m_service->sharedBroker());
  }
  void TearDown() override {
    ::unsetenv("FAKE_CLAUDE_SCENARIO_DIR");
    ::unsetenv("FAKE_CLAUDE_RECORD");
  }

  std::future<core::CallOutcome> call(const std::string& name, const Json& args,
                                      std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>()) {
    // The promise is shared so the completion callback can fulfil it after call returns; the sink
    // factory gives every event channel the same recording sink.
    auto promise = std::make_shared<std::promise<core::CallOutcome>>();
    m_dispatcher.call(
        name, args, [sink](const std::string&, const Json&) { return sink; },
        [promise](core::CallOutcome outcome) { promise->set_value(std::move(outcome)); });
    return promise->get_future();
  }

  Json runArgs(const std::string& project) const {
    return Json{{"onEvent", 1},
                {"workDir", (m_home.path() / "project").string()},
                {"prompt", "write the file"},
                {"projectId", project},
                {"permissionMode", "ask"}};
  }

  // Waits for the run's request and answers it through the command table.
  Json answerWhenAsked(RecordingSink& sink, const std::string& project, const Json& answer) {
    EXPECT_TRUE(eventually([&] { return !sink.ofType("permission_request").empty(); }));
    // With no request there is nothing to answer; returning null lets the caller's checks fail
    // instead of indexing an empty list.
    if (sink.ofType("permission_request").empty()) return nullptr;
    const Json request = sink.ofType("permission_request")[0];
    Json args = answer;
    args["projectId"] = project;
    args["requestId"] = request["requestId"];
    auto answered = call("answer_permission", args).get();
    EXPECT_TRUE(answered.ok()) << answered.error();
    return request;
  }

  TempDir m_home;
  TempDir m_runtime;
  std::shared_ptr<ApprovalService> m_service;
  core::CommandTable m_table;
  // Declared after m_table, which it is built from, so the table exists when the dispatcher is
  // constructed.
  core::Dispatcher m_dispatcher{m_table};
};

TEST_F(AskRoundTrip, AnAllowedToolRunsAndADeniedOneIsReportedToClaude) {
  struct Case {
    const char* name;
    Json answer;
    bool fileWritten;
    std::string resultPrefix;
  };
  // An allowed Write creates out.txt; a denial leaves no file and passes the user's message back
  // into the run's result.
  const std::vector<Case> cases = {
      {"allowed", {{"behavior", "allow"}}, true, "allowed: ran Write"},
      {"denied", {{"behavior", "deny"}, {"message", "not in this folder"}}, false, "denied: not in this folder"},
  };
  for (const auto& c : cases) {
    // Removing the file first keeps the allowed case from leaving it behind for the denied case.
    fs::remove(m_home.path() / "project" / "out.txt");
    auto sink = std::make_shared<RecordingSink>();
    auto run = call("run_claude", runArgs("p1"), sink);
    const Json request = answerWhenAsked(*sink, "p1", c.answer);
    auto outcome = run.get();
    ASSERT_TRUE(outcome.ok()) << c.name << ": " << outcome.error();
    // rfind from position 0 matches only at the start, so this checks that the result begins with
    // the prefix.
    EXPECT_EQ(outcome.value().get<std::string>().rfind(c.resultPrefix, 0), 0u) << c.name << ": " << outcome.value();
    EXPECT_EQ(fs::exists(m_home.path() / "project" / "out.txt"), c.fileWritten) << c.name;

    EXPECT_EQ(request["toolName"], "Write") << c.name;
    EXPECT_EQ(request["toolUseId"], "toolu_9") << c.name;
    // The summary for a Write is its file path, which arrives with the project folder in canonical
    // form.
    EXPECT_EQ(request["summary"], fs::canonical(m_home.path() / "project").string() + "/out.txt") << c.name;
    const auto resolved = sink->ofType("permission_resolved");
    ASSERT_EQ(resolved.size(), 1u) << c.name;
    EXPECT_EQ(resolved[0]["behavior"], c.answer["behavior"]) << c.name;
    EXPECT_EQ(resolved[0]["reason"], "answered") << c.name;

    // Claude was started with our config, which nobody else can read, and
    // which is gone with the run; the key never was an argument.
    const Json record = Json::parse(vexlo::testing::readFile(m_home.path() / "record.json"));
    const auto& args = record["args"];
    auto config = std::find(args.begin(), args.end(), "--mcp-config");
    ASSERT_NE(config, args.end()) << c.name;
    // The argument after --mcp-config is the config path; its grandparent is the runtime folder,
    // so the config sits in a folder of its own there, and the file is gone once the run has
    // ended.
    const fs::path configPath = (config + 1)->get<std::string>();
    EXPECT_EQ(configPath.parent_path().parent_path(), m_runtime.path()) << c.name;
    EXPECT_FALSE(fs::exists(configPath)) << c.name;
    EXPECT_NE(std::find(args.begin(), args.end(), "--permission-prompt-tool"), args.end()) << c.name;
    EXPECT_EQ(std::find(args.begin(), args.end(), "--dangerously-skip-permissions"), args.end()) << c.name;
    // The secret travels only in the config's env block for the helper, never in the environment
    // claude itself was started with.
    EXPECT_EQ(record["env"].count(kSecretEnv), 0u) << "the secret reaches only the helper";
  }
}

// These checks run while the helper still waits for an answer, when the config must exist.
TEST_F(AskRoundTrip, TheConfigIsPrivateWhileTheRunAsks) {
  auto sink = std::make_shared<RecordingSink>();
  auto run = call("run_claude", runArgs("p1"), sink);
  ASSERT_TRUE(eventually([&] { return !sink->ofType("permission_request").empty(); }));
  const Json record = Json::parse(vexlo::testing::readFile(m_home.path() / "record.json"));
  const auto& args = record["args"];
  const std::string configPath = (std::find(args.begin(), args.end(), "--mcp-config") + 1)->get<std::string>();
  struct stat info {};
  ASSERT_EQ(::stat(configPath.c_str(), &info), 0);
  // Only the owner may read or write the config, and only the owner may enter its folder.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(fs::path(configPath).parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  const Json config = Json::parse(vexlo::testing::readFile(configPath));
  const auto& server = config["mcpServers"].begin().value();
  EXPECT_EQ(server["command"], VEXLO_BIN);
  EXPECT_EQ(server["args"], Json::array({"mcp-approve"}));
  // The helper's secret must be 64 characters long.
  EXPECT_EQ(server["env"][kSecretEnv].get<std::string>().size(), 64u);

  // A stop while the tool waits: denied at once, and the run ends stopped.
  auto stopped = call("stop_claude", Json{{"projectId", "p1"}}).get();
  ASSERT_TRUE(stopped.ok());
  // The stop must deny the waiting request within two seconds, far inside the answer time limit.
  EXPECT_TRUE(eventually([&] { return !sink->ofType("permission_resolved").empty(); }, std::chrono::seconds(2)));
  EXPECT_EQ(sink->ofType("permission_resolved")[0]["reason"], "stopped");
  auto outcome = run.get();
  // A stopped run ends with the error "stopped", and its config is removed all the same.
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error(), "stopped");
  EXPECT_FALSE(fs::exists(configPath));
}

TEST_F(AskRoundTrip, AnAnswerFromAnotherProjectOrAnUnknownModeIsRefused) {
  auto sink = std::make_shared<RecordingSink>();
  auto run = call("run_claude", runArgs("p1"), sink);
  ASSERT_TRUE(eventually([&] { return !sink->ofType("permission_request").empty(); }));
  const std::string id = sink->ofType("permission_request")[0]["requestId"];
  // The request belongs to p1, so p2's answer is refused; the later deny from p1 still succeeds,
  // so the refusal left the request open.
  auto foreign = call("answer_permission", Json{{"projectId", "p2"}, {"requestId", id}, {"behavior", "allow"}}).get();
  ASSERT_FALSE(foreign.ok());
  EXPECT_EQ(foreign.error(), "No such permission request");
  auto odd = call("answer_permission", Json{{"projectId", "p1"}, {"requestId", id}, {"behavior", "sure"}}).get();
  ASSERT_FALSE(odd.ok());
  EXPECT_EQ(odd.error(), "Invalid behavior: sure");
  ASSERT_TRUE(call("answer_permission", Json{{"projectId", "p1"}, {"requestId", id}, {"behavior", "deny"}}).get().ok());
  // A denial is a normal end for the run, not an error.
  EXPECT_TRUE(run.get().ok());

  Json args = runArgs("p1");
  args["permissionMode"] = "sometimes";
  // An unknown mode is refused by run_claude with an error naming it.
  auto refused = call("run_claude", args).get();
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Invalid permission mode: sometimes");
}

}  // namespace
}  // namespace vexlo::approval
