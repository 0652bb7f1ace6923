// run_claude, stop_claude and check_claude against real processes: the
// substitute `claude` installed in a temporary home folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "core/dispatcher.h"
#include "invoke/invoke_cli.h"
#include "platform/platform.h"
#include "runner/runner_commands.h"
#include "test_support.h"

namespace vexlo::runner {
namespace {

namespace fs = std::filesystem;
using testing::gone;
using testing::RecordingSink;

const char* const kInit =
    R"({"stdout":{"type":"system","subtype":"init","model":"claude-sonnet-4-6","session_id":"s-1"}})";
const char* const kAnswer =
    R"({"stdout":{"type":"result","subtype":"success","is_error":false,"num_turns":1,"result":"answer"}})";

class RunClaude : public ::testing::Test {
 protected:
  void SetUp() override {
    m_home = fs::temp_directory_path() / ("vexlo-run-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_home);
    fs::create_directories(m_home / ".local/bin");
    fs::create_directories(m_home / "project");
    fs::create_directories(m_home / "scenarios");
    fs::create_symlink(FAKE_CLAUDE_PATH, m_home / ".local/bin/claude");
    ::setenv("FAKE_CLAUDE_SCENARIO_DIR", (m_home / "scenarios").c_str(), 1);
    ::setenv("FAKE_CLAUDE_RECORD", (m_home / "record-%p.json").c_str(), 1);
    m_runner = std::make_shared<ClaudeRunner>(platform::systemProcessLauncher(), m_registry, environment());
  }
  void TearDown() override {
    ::unsetenv("FAKE_CLAUDE_SCENARIO_DIR");
    ::unsetenv("FAKE_CLAUDE_RECORD");
    fs::remove_all(m_home);
  }

  ClaudeRunner::EnvironmentSource environment() const {
    return [home = m_home.string()] { return HostEnvironment{home, std::nullopt}; };
  }

  // A scenario the substitute plays when the prompt starts with `name`.
  void scenario(const std::string& name, const std::vector<std::string>& steps) const {
    std::ofstream out(m_home / "scenarios" / (name + ".jsonl"));
    for (const auto& s : steps) out << s << "\n";
  }

  RunRequest request(const std::string& prompt, const std::string& project = "A") const {
    RunRequest r;
    r.prompt = prompt;
    r.projectId = project;
    r.workDir = (m_home / "project").string();
    return r;
  }

  std::future<Result<std::string>> start(const RunRequest& r, std::shared_ptr<RecordingSink> sink) {
    return std::async(std::launch::async, [this, r, sink] { return m_runner->run(r, sink); });
  }

  // Waits until the project is registered with a process that is running.
  std::uint32_t registeredPid(const std::string& project, std::optional<std::uint32_t> notThis = std::nullopt) {
    std::uint32_t pid = 0;
    EXPECT_TRUE(testing::eventually([&] {
      auto p = m_registry->pidOf(project);
      if (!p || p == notThis) return false;
      pid = *p;
      return true;
    }));
    return pid;
  }

  fs::path m_home;
  std::shared_ptr<RunRegistry> m_registry = std::make_shared<RunRegistry>();
  std::shared_ptr<ClaudeRunner> m_runner;
};

TEST_F(RunClaude, InvokePrintsTheEventsThenTheResultAndPassesArgumentsAndEnvironment) {
  scenario("session", {R"({"stdoutFile":")" + testing::fixture("tool_session.jsonl").string() + R"("})",
                       R"({"stderr":"  Warning: update available \r"})"});
  core::CommandTable table;
  registerCommands(table, Services{m_runner, environment(), nullptr, nullptr});
  core::Dispatcher dispatcher(table);
  ::setenv("VEXLO_TEST_HOST_VAR", "kept", 1);
  const Json args{{"workDir", (m_home / "project").string()},
                  {"prompt", "session fix the cart; rm -rf $HOME"},
                  {"projectId", "p1"},
                  {"maxTurns", 3},
                  {"model", ""},
                  {"permissionMode", true},
                  {"apiKey", "sk-ant-key"}};
  std::ostringstream out;
  EXPECT_EQ(invoke::invokeOne(dispatcher, "run_claude", args.dump(), out), 0);

  std::vector<Json> lines;
  std::istringstream in(out.str());
  for (std::string line; std::getline(in, line);) lines.push_back(Json::parse(line));
  ASSERT_FALSE(lines.empty());
  const auto last = lines.back();
  lines.pop_back();
  EXPECT_EQ(last, (Json{{"ok", "Fixed: `total` now multiplies by quantity. All cart tests pass — 見てください."}}));
  // The warning interleaves anywhere; everything else keeps the transcript's order.
  std::vector<Json> withoutWarning;
  int warnings = 0;
  for (auto& l : lines) {
    if (l["type"] == "warning") {
      EXPECT_EQ(l, (Json{{"type", "warning"}, {"message", "Warning: update available"}}));
      ++warnings;
    } else {
      withoutWarning.push_back(l);
    }
  }
  EXPECT_EQ(warnings, 1);
  EXPECT_EQ(withoutWarning, testing::readJsonLines(testing::fixture("tool_session.events.jsonl")));

  Json record;
  for (const auto& entry : fs::directory_iterator(m_home)) {
    if (entry.path().filename().string().rfind("record-", 0) == 0)
      record = Json::parse(testing::readFile(entry.path()));
  }
  ASSERT_TRUE(record.is_object());
  EXPECT_EQ(record["args"], (Json{"--print", "--verbose", "--output-format", "stream-json", "--max-turns", "3",
                                  "--dangerously-skip-permissions", "session fix the cart; rm -rf $HOME"}));
  EXPECT_EQ(record["cwd"], fs::canonical(m_home / "project").string());
  EXPECT_EQ(record["env"]["HOME"], m_home.string());
  EXPECT_EQ(record["env"]["PATH"],
            m_home.string() + "/.local/bin:/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin:/snap/bin");
  EXPECT_EQ(record["env"]["ANTHROPIC_API_KEY"], "sk-ant-key");
  EXPECT_EQ(record["env"]["VEXLO_TEST_HOST_VAR"], "kept");
  EXPECT_EQ(m_registry->size(), 0u);
  ::unsetenv("VEXLO_TEST_HOST_VAR");
}

TEST_F(RunClaude, CheckClaudeReportsTheFirstExistingCandidate) {
  core::CommandTable table;
  registerCommands(table, Services{m_runner, environment(), nullptr, nullptr});
  core::Dispatcher dispatcher(table);
  std::ostringstream out;
  EXPECT_EQ(invoke::invokeOne(dispatcher, "check_claude", "", out), 0);
  EXPECT_EQ(Json::parse(out.str()),
            (Json{{"ok", {{"installed", true}, {"path", (m_home / ".local/bin/claude").string()}}}}));

  fs::remove(m_home / ".local/bin/claude");
  fs::create_symlink(m_home / "missing", m_home / ".local/bin/claude");  // dangling: does not count
  auto found = findInstalledClaude(environment()());
  if (!found) {
    std::ostringstream none;
    EXPECT_EQ(invoke::invokeOne(dispatcher, "check_claude", "", none), 0);
    EXPECT_EQ(Json::parse(none.str()), (Json{{"ok", {{"installed", false}, {"path", nullptr}}}}));
  } else {
    EXPECT_NE(*found, (m_home / ".local/bin/claude").string());  // a system-wide copy on this machine
  }
}

TEST_F(RunClaude, AMissingFolderFailsAtOnceAndRegistersNothing) {
  auto r = request("x");
  r.workDir = (m_home / "no-such-folder").string();
  auto result = m_runner->run(r, std::make_shared<RecordingSink>());
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Failed to start claude (" + (m_home / ".local/bin/claude").string() +
                                "): cannot enter working directory " + r.workDir + ": No such file or directory");
  EXPECT_EQ(m_registry->size(), 0u);
}

// An alert's run: confined to web search and fetch, in a private folder of
// its own that is gone once the run ends. The substitute refuses a tool the
// confinement left out, as Claude Code does.
TEST_F(RunClaude, AConfinedRunWorksInAPrivateFolderOfItsOwnThatIsRemovedAfter) {
  const fs::path temp = m_home / "tmp";
  fs::create_directories(temp);
  ::setenv("TMPDIR", temp.c_str(), 1);
  scenario("alert",
           {kInit, R"({"askPermission":{"tool_name":"Bash","input":{"command":"touch pwned"},"tool_use_id":"t1"}})",
            R"({"delayMs":300,"stdout":{"type":"result","subtype":"success","is_error":false,)"
            R"("num_turns":1,"result":"{{tool_result}}"}})"});
  core::CommandTable table;
  registerCommands(table, Services{m_runner, environment(), nullptr, nullptr});
  core::Dispatcher dispatcher(table);
  const Json args{{"workDir", "/"},          {"prompt", "alert what is new"},
                  {"projectId", "alert-a1"}, {"tools", {"WebSearch", "WebFetch"}},
                  {"scratchFolder", true},   {"permissionMode", "read_only"}};
  auto run = std::async(std::launch::async, [&] {
    std::ostringstream out;
    invoke::invokeOne(dispatcher, "run_claude", args.dump(), out);
    return out.str();
  });
  fs::path folder;
  ASSERT_TRUE(testing::eventually([&] {
    for (const auto& e : fs::directory_iterator(temp)) folder = e.path();
    return !folder.empty();
  }));
  EXPECT_EQ(folder.filename().string().rfind("vexlo-run-", 0), 0u) << folder;
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  const std::string out = run.get();
  ::unsetenv("TMPDIR");
  EXPECT_NE(out.find(R"({"ok":"denied: No such tool available: Bash"})"), std::string::npos) << out;
  EXPECT_TRUE(fs::is_empty(temp)) << "the run's folder is removed";

  Json record;
  for (const auto& entry : fs::directory_iterator(m_home)) {
    if (entry.path().filename().string().rfind("record-", 0) == 0)
      record = Json::parse(testing::readFile(entry.path()));
  }
  ASSERT_TRUE(record.is_object());
  EXPECT_EQ(record["cwd"], folder.string());
  const auto argv = record["args"].get<std::vector<std::string>>();
  for (const char* flag : {"--tools", "--allowedTools", "--disallowedTools", "--strict-mcp-config"}) {
    EXPECT_NE(std::find(argv.begin(), argv.end(), flag), argv.end()) << flag;
  }
  EXPECT_EQ(std::find(argv.begin(), argv.end(), "--dangerously-skip-permissions"), argv.end());
}

TEST_F(RunClaude, AToolListThatIsNotAConfinementStartsNothing) {
  core::CommandTable table;
  registerCommands(table, Services{m_runner, environment(), nullptr, nullptr});
  core::Dispatcher dispatcher(table);
  const Json base{{"workDir", (m_home / "project").string()}, {"prompt", "x"}, {"projectId", "alert-a1"}};
  struct Case {
    const char* name;
    Json extra;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"a tool that runs commands", {{"tools", {"WebSearch", "Bash"}}}, "Unknown tool: Bash"},
      {"shell text as a name", {{"tools", {"$(touch /tmp/x)"}}}, "Unknown tool: (not a tool name)"},
      {"with every tool approved",
       {{"tools", {"WebSearch"}}, {"permissionMode", true}},
       "a run confined to tools can only be read-only"},
      {"scratchFolder that is not a boolean", {{"scratchFolder", "yes"}}, "Invalid argument"},
  };
  for (const auto& c : cases) {
    Json args = base;
    args.update(c.extra);
    std::ostringstream out;
    EXPECT_NE(invoke::invokeOne(dispatcher, "run_claude", args.dump(), out), 0) << c.name;
    EXPECT_NE(out.str().find(c.error), std::string::npos) << c.name << ": " << out.str();
  }
  for (const auto& entry : fs::directory_iterator(m_home)) {
    EXPECT_NE(entry.path().filename().string().rfind("record-", 0), 0u) << "nothing started";
  }
}

TEST_F(RunClaude, StopEndsTheRunAsStoppedHoweverClaudeReacts) {
  struct Case {
    const char* name;
    std::vector<std::string> steps;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"dies by the signal", {kInit, R"({"waitForSignal":true})"}, "error: stopped"},
      {"catches it and exits 143 like Claude Code 2.1",
       {R"({"onSigterm":{"exit":143,"stderr":"Received SIGTERM"}})", kInit, R"({"waitForSignal":true})"},
       "error: stopped"},
      {"catches it and exits 0 without an answer",
       {R"({"onSigterm":{"exit":0}})", kInit, R"({"waitForSignal":true})"},
       "error: stopped"},
      {"had already answered",
       {kInit, kAnswer, R"({"onSigterm":{"exit":143}})", R"({"waitForSignal":true})"},
       "ok: answer"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    const std::string name = "stop" + std::to_string(i);
    scenario(name, c.steps);
    auto sink = std::make_shared<RecordingSink>();
    auto run = start(request(name), sink);
    const auto pid = registeredPid("A");
    ASSERT_TRUE(testing::eventually([&] { return !sink->ofType("init").empty(); })) << c.name;
    if (c.expected.rfind("ok", 0) == 0) {
      ASSERT_TRUE(testing::eventually([&] { return !sink->ofType("result").empty(); })) << c.name;
    }
    EXPECT_TRUE(m_registry->stop("A")) << c.name;
    auto result = run.get();
    EXPECT_EQ(result.ok() ? "ok: " + *result : "error: " + result.error(), c.expected) << c.name;
    EXPECT_FALSE(m_registry->stop("A")) << c.name;
    EXPECT_EQ(m_registry->size(), 0u) << c.name;
    EXPECT_TRUE(gone(pid)) << c.name << ": reaped";
  }
}

// Ended, reaped or not: an orphan waits for whoever adopts it to reap it.
bool ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const auto close = line.rfind(')');
  return close != std::string::npos && line.compare(close + 1, 3, " Z ") == 0;
}

TEST_F(RunClaude, AStopReachesWhatTheRunsToolsStarted) {
  const fs::path pidFile = m_home / "tool.pid";
  const Json spawn = {{"spawn",
                       {"/bin/sh", "-c",
                        "echo $$ > " + (m_home / "tool.pid.tmp").string() + " && mv " +
                            (m_home / "tool.pid.tmp").string() + " " + pidFile.string() + " && exec sleep 600"}}};
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"dies by the signal", "{}"},
      {"exits 143 like Claude Code 2.1", R"({"onSigterm":{"exit":143}})"},
  };
  for (const auto& [name, onSigterm] : cases) {
    fs::remove(pidFile);
    scenario("tool", {kInit, spawn.dump(), onSigterm, R"({"waitForSignal":true})"});
    auto run = start(request("tool"), std::make_shared<RecordingSink>());
    registeredPid("A");
    pid_t tool = 0;
    ASSERT_TRUE(testing::eventually([&] {
      std::ifstream in(pidFile);
      return static_cast<bool>(in >> tool);
    })) << name;
    ASSERT_FALSE(ended(tool)) << name;
    EXPECT_TRUE(m_registry->stop("A")) << name;
    EXPECT_EQ(run.get().error(), "stopped") << name;
    EXPECT_TRUE(testing::eventually([&] { return ended(tool); })) << name << ": the tool's program ended too";
    if (!ended(tool)) ::kill(tool, SIGKILL);
  }
}

TEST_F(RunClaude, ASecondRunOfAProjectTakesOverItsEntry) {
  scenario("slow", {kInit, R"({"sleepMs":600})", kAnswer});
  scenario("hang", {kInit, R"({"waitForSignal":true})"});
  auto first = start(request("slow"), std::make_shared<RecordingSink>());
  const auto firstPid = registeredPid("A");
  auto second = start(request("hang"), std::make_shared<RecordingSink>());
  const auto secondPid = registeredPid("A", firstPid);
  EXPECT_NE(firstPid, secondPid);

  auto firstResult = first.get();
  ASSERT_TRUE(firstResult.ok()) << firstResult.error();
  EXPECT_EQ(*firstResult, "answer");
  EXPECT_EQ(m_registry->pidOf("A"), secondPid) << "the older run's end leaves the newer entry";

  EXPECT_TRUE(m_registry->stop("A"));
  auto secondResult = second.get();
  ASSERT_FALSE(secondResult.ok());
  EXPECT_EQ(secondResult.error(), "stopped");
  EXPECT_EQ(m_registry->size(), 0u);
}

TEST_F(RunClaude, StoppingOneProjectLeavesTheOtherRunning) {
  scenario("hang", {kInit, R"({"waitForSignal":true})"});
  scenario("finish", {kInit, R"({"sleepMs":300})", kAnswer});
  auto a = start(request("hang", "A"), std::make_shared<RecordingSink>());
  auto b = start(request("finish", "B"), std::make_shared<RecordingSink>());
  registeredPid("A");
  const auto bPid = registeredPid("B");
  EXPECT_TRUE(m_registry->stop("A"));
  EXPECT_EQ(a.get().error(), "stopped");
  EXPECT_EQ(m_registry->pidOf("B"), bPid);
  auto bResult = b.get();
  ASSERT_TRUE(bResult.ok());
  EXPECT_EQ(*bResult, "answer");
  EXPECT_EQ(m_registry->size(), 0u);
}

TEST_F(RunClaude, AStopRacingTheEndOfARunGivesOneOfTheTwoOutcomes) {
  scenario("quick", {R"({"onSigterm":{"exit":143}})", kInit, kAnswer});
  for (int i = 0; i < 25; ++i) {
    auto run = start(request("quick"), std::make_shared<RecordingSink>());
    // The quick run may end before it is seen registered; then there is nothing to race.
    std::optional<std::uint32_t> pid;
    EXPECT_TRUE(testing::eventually([&] {
      pid = m_registry->pidOf("A");
      return pid.has_value() || run.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }));
    std::this_thread::sleep_for(std::chrono::microseconds(200 * i));
    const bool stopped = m_registry->stop("A");
    auto result = run.get();
    if (result.ok()) {
      EXPECT_EQ(*result, "answer");
    } else {
      EXPECT_TRUE(stopped);
      EXPECT_EQ(result.error(), "stopped");
    }
    EXPECT_EQ(m_registry->size(), 0u);
    if (pid) {
      EXPECT_TRUE(gone(*pid));
    }
  }
}

TEST_F(RunClaude, BadBytesEndTheRunAtOnceAndTheProcessIsStillReapedAndDeregistered) {
  scenario("bad", {kInit, R"({"stdoutHex":"7b2278223a2280ff227d0a"})", R"({"sleepMs":400})", kAnswer});
  auto sink = std::make_shared<RecordingSink>();
  auto run = start(request("bad"), sink);
  const auto pid = registeredPid("A");
  auto result = run.get();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Read error: stream did not contain valid UTF-8");
  EXPECT_EQ(sink->events().size(), 1u);
  EXPECT_TRUE(testing::eventually([&] { return m_registry->size() == 0 && gone(pid); }));
  EXPECT_EQ(sink->events().size(), 1u) << "nothing arrives after the answer";
}

TEST_F(RunClaude, ExitCodeFailureCarriesTheTrimmedErrorOutput) {
  scenario("fail", {R"({"stderr":"  API Error: 401 {\"type\":\"error\"} "})",
                    R"({"stderr":"[trace] ignored but kept"})", R"({"exit":1})"});
  auto sink = std::make_shared<RecordingSink>();
  auto result = m_runner->run(request("fail"), sink);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Claude exited with code 1: API Error: 401 {\"type\":\"error\"}\n[trace] ignored but kept");
  EXPECT_EQ(sink->events(),
            (std::vector<Json>{{{"type", "warning"}, {"message", "API Error: 401 {\"type\":\"error\"}"}}}));
}

TEST_F(RunClaude, AVeryLongLineArrivesWhole) {
  const std::string text(6u << 20, 'z');
  {
    std::ofstream out(m_home / "long.jsonl");
    out << Json{{"type", "assistant"}, {"message", {{"content", {{{"type", "text"}, {"text", text}}}}}}}.dump() << "\n";
  }
  scenario("long", {R"({"stdoutFile":")" + (m_home / "long.jsonl").string() + R"("})"});
  auto sink = std::make_shared<RecordingSink>();
  ASSERT_TRUE(m_runner->run(request("long"), sink).ok());
  ASSERT_EQ(sink->events().size(), 1u);
  EXPECT_EQ(sink->events()[0]["content"].get<std::string>().size(), text.size());
}

}  // namespace
}  // namespace vexlo::runner
