// The run command over scripted processes: start, end-of-run rules and
// failure texts, without starting real programs.
#include "runner/claude_runner.h"

#include <gtest/gtest.h>
#include <signal.h>

#include "support/fake_process.h"
#include "test_support.h"

namespace vexlo::runner {
namespace {

using base::ExitStatus;
using base::FakeProcessScript;

constexpr const char* kResultDone = R"({"type":"result","result":"done","is_error":false,"num_turns":1})";
constexpr const char* kResultBad = R"({"type":"result","result":"bad","is_error":true})";
constexpr const char* kInit = R"({"type":"system","subtype":"init","model":"m","session_id":"s"})";

struct Harness {
  base::FakeProcessLauncher launcher;
  std::shared_ptr<RunRegistry> registry = std::make_shared<RunRegistry>();
  ClaudeRunner runner{launcher, registry,
                      [] {
                        return HostEnvironment{"/h", "/host/bin"};
                      },
                      [](const std::string&) { return false; }};
  std::shared_ptr<testing::RecordingSink> sink = std::make_shared<testing::RecordingSink>();

  Result<std::string> run(Result<FakeProcessScript> script, RunRequest request = {}) {
    launcher.push(std::move(script));
    if (request.projectId.empty()) request.projectId = "p";
    if (request.workDir.empty()) request.workDir = "/work";
    return runner.run(request, sink);
  }
};

FakeProcessScript script(std::vector<std::string> out, Result<ExitStatus> exit, std::vector<std::string> err = {}) {
  FakeProcessScript s;
  s.out.chunks = std::move(out);
  s.err.chunks = std::move(err);
  s.exit = std::move(exit);
  return s;
}

std::string describe(const Result<std::string>& r) { return r.ok() ? "ok: " + *r : "error: " + r.error(); }

TEST(ClaudeRunner, EndOfRunRules) {
  struct Case {
    const char* name;
    std::vector<std::string> out;
    ExitStatus exit;
    std::vector<std::string> err;
    std::string expected;  // "ok: …" or "error: …"
  };
  const std::string done = std::string(kResultDone) + "\n";
  const std::string bad = std::string(kResultBad) + "\n";
  const std::vector<Case> cases = {
      {"exit 0 without a result line resolves empty", {kInit, "\n"}, ExitStatus::exited(0), {}, "ok: "},
      {"exit 0 with a result", {done}, ExitStatus::exited(0), {}, "ok: done"},
      {"exit 1 with a result text still resolves", {done}, ExitStatus::exited(1), {}, "ok: done"},
      {"an error result fails with its text", {bad}, ExitStatus::exited(1), {}, "error: bad"},
      {"an error result fails even with exit 0", {bad}, ExitStatus::exited(0), {}, "error: bad"},
      {"exit 1 without a result: the trimmed error output",
       {"not json\n"},
       ExitStatus::exited(1),
       {"  first problem \n", "\n{\"json\":1}\nlast"},
       "error: Claude exited with code 1: first problem\n{\"json\":1}\nlast"},
      {"exit 143 that nobody asked for is an exit-code failure",
       {},
       ExitStatus::exited(143),
       {},
       "error: Claude exited with code 143: "},
      {"killed by a signal without a result", {kInit}, ExitStatus::killedBy(SIGKILL), {}, "error: stopped"},
      {"killed by a signal after a result", {done}, ExitStatus::killedBy(SIGTERM), {}, "ok: done"},
  };
  for (const auto& c : cases) {
    Harness h;
    EXPECT_EQ(describe(h.run(script(c.out, c.exit, c.err))), c.expected) << c.name;
    EXPECT_EQ(h.registry->size(), 0u) << c.name << ": the entry goes when the run ends";
  }
}

TEST(ClaudeRunner, StartsClaudeWithItsArgumentsFolderAndEnvironment) {
  Harness h;
  RunRequest request;
  request.prompt = "fix it";
  request.model = "opus";
  request.apiKey = "sk-ant-test";
  request.workDir = "/projects/shop";
  ASSERT_TRUE(h.run(script({std::string(kResultDone) + "\n"}, ExitStatus::exited(0)), request).ok());
  const auto spec = h.launcher.specs().at(0);
  EXPECT_EQ(spec.program, "/h/.local/bin/claude");
  EXPECT_EQ(spec.args, (std::vector<std::string>{"--print", "--verbose", "--output-format", "stream-json", "--model",
                                                 "opus", "fix it"}));
  EXPECT_EQ(spec.workDir, std::filesystem::path("/projects/shop"));
  EXPECT_EQ(spec.setEnv.at("HOME"), "/h");
  EXPECT_EQ(spec.setEnv.at("PATH"),
            "/h/.local/bin:/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin:/snap/bin");
  EXPECT_EQ(spec.setEnv.at("ANTHROPIC_API_KEY"), "sk-ant-test");
  EXPECT_FALSE(spec.clearEnv);
  EXPECT_EQ(spec.stdinMode, base::Stdio::Null) << "the prompt is an argument; the host's stdin is not Claude's";
  EXPECT_EQ(spec.stdoutMode, base::Stdio::Pipe);
  EXPECT_EQ(spec.stderrMode, base::Stdio::Pipe);

  Harness noKey;
  ASSERT_TRUE(noKey.run(script({}, ExitStatus::exited(0))).ok());
  EXPECT_EQ(noKey.launcher.specs().at(0).setEnv.count("ANTHROPIC_API_KEY"), 0u) << "left as the host has it";
}

TEST(ClaudeRunner, FailuresBeforeTheEndAnswerAtOnceAndTheProcessIsStillReaped) {
  struct Case {
    const char* name;
    std::function<void(FakeProcessScript&)> change;
    std::string error;
    std::size_t eventsBefore;
  };
  const std::vector<Case> cases = {
      {"no stdout pipe", [](FakeProcessScript& s) { s.out.available = false; }, "Failed to capture stdout", 0},
      {"no stderr pipe", [](FakeProcessScript& s) { s.err.available = false; }, "Failed to capture stderr", 0},
      {"read error",
       [](FakeProcessScript& s) {
         s.out.chunks = {std::string(kInit) + "\n"};
         s.out.failure = "Input/output error";
       },
       "Read error: Input/output error", 1},
      {"invalid UTF-8 on stdout",
       [](FakeProcessScript& s) {
         s.out.chunks = {std::string(kInit) + "\n{\"type\":\"system\",\"model\":\"\xc3\x28\"}\n" + kResultDone + "\n"};
       },
       "Read error: stream did not contain valid UTF-8", 1},
      {"wait fails", [](FakeProcessScript& s) { s.exit = makeError("No child processes"); },
       "Process error: No child processes", 0},
  };
  for (const auto& c : cases) {
    Harness h;
    FakeProcessScript s = script({}, ExitStatus::exited(0));
    c.change(s);
    auto r = h.run(s);
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error(), c.error) << c.name;
    EXPECT_EQ(h.sink->events().size(), c.eventsBefore) << c.name;
    EXPECT_TRUE(testing::eventually([&] { return h.registry->size() == 0; })) << c.name;
    EXPECT_TRUE(testing::eventually([&] { return h.launcher.process(0)->waits() > 0; })) << c.name;
  }
}

TEST(ClaudeRunner, AProgramThatCannotStartRegistersNothing) {
  Harness h;
  auto r = h.run(makeError("No such file or directory"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Failed to start claude (/h/.local/bin/claude): No such file or directory");
  EXPECT_EQ(h.registry->size(), 0u);
}

// Records the escalations a registry hands out instead of running them.
struct Escalations {
  std::vector<std::shared_ptr<RunTicket>> handed;
  RunRegistry::Escalation recorder() {
    return [this](std::shared_ptr<RunTicket> ticket) { handed.push_back(std::move(ticket)); };
  }
};

TEST(ClaudeRunner, StopSignalsTheRegisteredProcessOnlyOnce) {
  Escalations escalations;
  RunRegistry registry(escalations.recorder());
  auto process = std::make_shared<base::FakeProcess>(FakeProcessScript{});
  auto ticket = std::make_shared<RunTicket>(77, process);
  registry.add("A", ticket);
  EXPECT_EQ(registry.pidOf("A"), 77u);
  EXPECT_TRUE(registry.stop("A"));
  EXPECT_TRUE(ticket->stopRequested);
  EXPECT_EQ(process->signals(), std::vector<int>{SIGTERM});
  EXPECT_FALSE(registry.stop("A"));
  EXPECT_FALSE(registry.stop("never-ran"));
  EXPECT_EQ(process->signals().size(), 1u);
  ASSERT_EQ(escalations.handed.size(), 1u);
  EXPECT_EQ(escalations.handed[0], ticket);
}

TEST(RunRegistry, AStoppedProcessGetsSigkillOnlyWhenItOutlivesTheGrace) {
  auto ended = std::make_shared<RunTicket>(1, std::make_shared<base::FakeProcess>(FakeProcessScript{}));
  ended->markEnded();
  escalateStop(*ended, std::chrono::hours(1));
  EXPECT_TRUE(std::static_pointer_cast<base::FakeProcess>(ended->process)->signals().empty());

  auto running = std::make_shared<RunTicket>(2, std::make_shared<base::FakeProcess>(FakeProcessScript{}));
  escalateStop(*running, std::chrono::milliseconds(0));
  EXPECT_EQ(std::static_pointer_cast<base::FakeProcess>(running->process)->signals(), std::vector<int>{SIGKILL});
}

TEST(RunRegistry, QuittingStopsEveryLiveRunAndEveryRunThatStartsAfter) {
  Escalations escalations;
  RunRegistry registry(escalations.recorder());
  auto ticket = [](std::uint32_t pid) {
    return std::make_shared<RunTicket>(pid, std::make_shared<base::FakeProcess>(FakeProcessScript{}));
  };
  auto sigterms = [](const std::shared_ptr<RunTicket>& t) {
    return std::static_pointer_cast<base::FakeProcess>(t->process)->signals();
  };
  auto older = ticket(1);
  auto newer = ticket(2);
  auto other = ticket(3);
  registry.add("A", older);
  registry.add("A", newer);  // the older run of A goes on unregistered
  registry.add("B", other);
  auto done = ticket(4);
  registry.add("C", done);
  registry.remove("C", *done);

  EXPECT_EQ(registry.closeAndStopAll(), 3u);
  for (const auto& t : {older, newer, other}) {
    EXPECT_EQ(sigterms(t), std::vector<int>{SIGTERM});
    EXPECT_TRUE(t->stopRequested);
  }
  EXPECT_TRUE(sigterms(done).empty()) << "an ended run is not signalled";
  EXPECT_EQ(escalations.handed.size(), 3u);
  EXPECT_EQ(registry.size(), 0u);
  EXPECT_FALSE(registry.stop("A")) << "no entry is left to stop";

  auto late = ticket(5);
  EXPECT_FALSE(registry.add("D", late)) << "nothing starts once the program quits";
  EXPECT_EQ(sigterms(late), std::vector<int>{SIGTERM});
  EXPECT_EQ(escalations.handed.size(), 4u);
  EXPECT_EQ(registry.size(), 0u);

  EXPECT_FALSE(registry.waitAllEnded(std::chrono::milliseconds(0)));
  EXPECT_EQ(registry.liveCount(), 4u);
  registry.remove("A", *older);
  registry.remove("A", *newer);
  registry.remove("B", *other);
  registry.remove("D", *late);
  EXPECT_TRUE(registry.waitAllEnded(std::chrono::milliseconds(0)));
}

TEST(RunRegistry, DeregistrationLeavesANewerRunOfTheSameProject) {
  RunRegistry registry;
  auto older = std::make_shared<RunTicket>(10, std::make_shared<base::FakeProcess>(FakeProcessScript{}));
  auto newer = std::make_shared<RunTicket>(10, std::make_shared<base::FakeProcess>(FakeProcessScript{}));
  registry.add("A", older);
  registry.add("A", newer);  // same id on purpose: tickets, not ids, decide
  registry.remove("A", *older);
  EXPECT_EQ(registry.take("A"), newer);
}

TEST(ClaudeRunner, WithoutAKnownHomeFolderNothingStarts) {
  base::FakeProcessLauncher launcher;
  ClaudeRunner runner(
      launcher, std::make_shared<RunRegistry>(),
      [] {
        return HostEnvironment{std::nullopt, "/host/bin"};
      },
      [](const std::string&) { return true; });
  RunRequest request;
  request.projectId = "p";
  request.workDir = "/work";
  auto result = runner.run(request, std::make_shared<testing::RecordingSink>());
  EXPECT_EQ(describe(result), "error: Failed to start claude: no home folder is known");
  EXPECT_TRUE(launcher.specs().empty());
}

}  // namespace
}  // namespace vexlo::runner
