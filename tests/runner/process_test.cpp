#include "base/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/line_reader.h"
#include "platform/platform.h"
#include "support/fake_process.h"
#include "test_support.h"

namespace vexlo::base {
namespace {

using namespace std::chrono_literals;
using runner::testing::eventually;
using runner::testing::gone;

ProcessSpec shell(const std::string& script, std::vector<std::string> extra = {}) {
  ProcessSpec spec;
  spec.program = "/bin/sh";
  spec.args = {"-c", script, "sh"};
  spec.args.insert(spec.args.end(), extra.begin(), extra.end());
  return spec;
}

struct Captured {
  ExitStatus status;
  std::vector<std::string> out;
  std::vector<std::string> err;
};

Captured capture(ProcessSpec spec) {
  Captured c;
  auto status = runAndStreamLines(
      platform::systemProcessLauncher(), std::move(spec),
      [&](StreamId id, const std::string& line) { (id == StreamId::Stdout ? c.out : c.err).push_back(line); });
  EXPECT_TRUE(status.ok()) << status.error();
  if (status) c.status = *status;
  return c;
}

bool isZombieOrGone(std::uint32_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return true;
  std::string content((std::istreambuf_iterator<char>(stat)), {});
  const auto close = content.rfind(')');
  return close != std::string::npos && content.size() > close + 2 && content[close + 2] == 'Z';
}

TEST(PosixProcess, PassesArgumentsVerbatimWithoutAShell) {
  const std::vector<std::string> args = {"two words", "$(touch /tmp/x)", "; rm -rf /", "", "'\"*?"};
  auto c = capture(shell(R"(for a in "$@"; do printf '[%s]\n' "$a"; done)", args));
  ASSERT_EQ(c.out.size(), args.size());
  for (std::size_t i = 0; i < args.size(); ++i) EXPECT_EQ(c.out[i], "[" + args[i] + "]");
}

TEST(PosixProcess, TheChildGetsOnlyTheStandardStreams) {
  // The web engine opens sockets without close-on-exec; none may reach a
  // started program (it would hold the DevTools port or the engine's
  // channels open), whether it was opened with close-on-exec or not.
  const int leaky = ::open("/dev/null", O_RDONLY);
  const int closing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(leaky, 3);
  ASSERT_GE(closing, 3);
  auto c = capture(
      shell(R"(for fd in "$@"; do if [ -e /dev/fd/$fd ]; then echo "$fd open"; else echo "$fd closed"; fi; done)",
            {"1", std::to_string(leaky), std::to_string(closing)}));
  ::close(leaky);
  ::close(closing);
  EXPECT_EQ(c.out, (std::vector<std::string>{"1 open", std::to_string(leaky) + " closed",
                                             std::to_string(closing) + " closed"}));
}

TEST(PosixProcess, TheChildStartsWithDefaultSignalsAndAnEmptyMask) {
  // The web engine ignores SIGPIPE and threads block signals; a started program
  // inherits neither (an ignored SIGTERM would make a run impossible to stop).
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction before {};
  ASSERT_EQ(::sigaction(SIGUSR1, &ignore, &before), 0);
  sigset_t block;
  sigemptyset(&block);
  sigaddset(&block, SIGUSR2);
  sigset_t oldMask;
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &block, &oldMask), 0);
  // The shell hands its own mask and dispositions on through exec, so grep
  // reads what the launcher gave. Reading the shell's status from a forked
  // grep would race with the shell blocking every signal while it waits.
  auto c = capture(shell(R"(exec grep -E '^Sig(Ign|Blk):' /proc/self/status)"));
  ::pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
  ::sigaction(SIGUSR1, &before, nullptr);
  ASSERT_EQ(c.out.size(), 2U);
  for (const auto& line : c.out) {
    const auto mask = std::stoull(line.substr(line.find_first_of("0123456789abcdef", 7)), nullptr, 16);
    EXPECT_EQ(mask & (1ULL << (SIGUSR1 - 1)), 0U) << line;
    EXPECT_EQ(mask & (1ULL << (SIGUSR2 - 1)), 0U) << line;
  }
}

TEST(PosixProcess, PipesWorkWhenTheHostHasAStandardStreamClosed) {
  // With descriptor 0 free, /dev/null or a pipe end is handed that number;
  // giving the child its streams must not overwrite one source with another.
  const int savedStdin = ::dup(0);
  ASSERT_GE(savedStdin, 0);
  ::close(0);
  std::vector<std::string> lines;
  bool success = false;
  {
    auto spec = shell("if [ -c /dev/stdout ]; then echo device >&2; else echo other >&2; fi; cat >&2");
    spec.stdinMode = Stdio::Pipe;
    spec.stdoutMode = Stdio::Null;
    spec.stderrMode = Stdio::Pipe;
    auto started = platform::systemProcessLauncher().start(spec);
    if (started.ok()) {
      auto process = *started;
      auto in = process->takeStdin();
      auto err = process->takeStderr();
      if (in && err && in->write("through\n").ok()) {
        in->close();
        std::string_view line;
        LineReader errReader(*err);
        while (*errReader.next(line)) lines.emplace_back(line);
      }
      success = process->wait()->success();
    }
  }
  // Every pipe is closed again: descriptor 0 is free for the saved one.
  ::dup2(savedStdin, 0);
  ::close(savedStdin);
  EXPECT_EQ(lines, (std::vector<std::string>{"device", "through"}));
  EXPECT_TRUE(success);
}

TEST(PosixProcess, AppliesWorkingDirectoryAndEnvironment) {
  auto dir = std::filesystem::temp_directory_path() / ("vexlo-proc-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  ::setenv("VEXLO_TEST_DROP", "host", 1);
  ::setenv("VEXLO_TEST_KEEP", "host", 1);
  auto spec = shell(R"(pwd; echo "${VEXLO_TEST_DROP-unset}"; echo "$VEXLO_TEST_KEEP"; echo "$VEXLO_TEST_SET")");
  spec.workDir = dir;
  spec.unsetEnv = {"VEXLO_TEST_DROP"};
  spec.setEnv = {{"VEXLO_TEST_SET", "a=b c"}};
  auto c = capture(spec);
  EXPECT_EQ(c.out, (std::vector<std::string>{std::filesystem::canonical(dir).string(), "unset", "host", "a=b c"}));

  spec.clearEnv = true;
  spec.setEnv = {{"PATH", "/usr/bin:/bin"}};
  c = capture(spec);
  EXPECT_EQ(c.out[2], "");
  std::filesystem::remove_all(dir);
}

TEST(PosixProcess, StartFailuresAreReportedWithTheSystemText) {
  ProcessSpec missing;
  missing.program = "/nonexistent/prog";
  auto r = platform::systemProcessLauncher().start(missing);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "No such file or directory");

  ProcessSpec bare;
  bare.program = "surely-not-a-program-vexlo";
  EXPECT_FALSE(platform::systemProcessLauncher().start(bare).ok());

  auto badDir = shell("true");
  badDir.workDir = "/nonexistent/dir";
  r = platform::systemProcessLauncher().start(badDir);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "cannot enter working directory /nonexistent/dir: No such file or directory");

  ProcessSpec searched;  // a bare name is looked up in the child's PATH
  searched.program = "true";
  searched.setEnv = {{"PATH", "/nonexistent:/bin:/usr/bin"}};
  auto ok = platform::systemProcessLauncher().start(searched);
  ASSERT_TRUE(ok.ok()) << ok.error();
  EXPECT_EQ(*(*ok)->wait(), ExitStatus::exited(0));
}

TEST(PosixProcess, ReportsExitCodesAndSignals) {
  struct Case {
    const char* script;
    ExitStatus expected;
  };
  for (const auto& c :
       {Case{"exit 0", ExitStatus::exited(0)}, Case{"exit 3", ExitStatus::exited(3)},
        Case{"kill -TERM $$", ExitStatus::killedBy(SIGTERM)}, Case{"kill -KILL $$", ExitStatus::killedBy(SIGKILL)}}) {
    auto p = platform::systemProcessLauncher().start(shell(c.script));
    ASSERT_TRUE(p.ok());
    auto status = (*p)->wait();
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(*status, c.expected) << c.script;
    EXPECT_EQ(*(*p)->wait(), c.expected) << "a second wait answers the same";
  }
}

TEST(PosixProcess, SignalReachesOnlyALiveUnreapedChild) {
  auto p = platform::systemProcessLauncher().start(shell("exec sleep 30"));
  ASSERT_TRUE(p.ok());
  auto process = *p;
  const auto pid = process->pid();
  EXPECT_NE(pid, 0u);
  EXPECT_FALSE(process->tryWait()->has_value());
  EXPECT_TRUE(process->signal(SIGTERM));
  EXPECT_EQ(*process->wait(), ExitStatus::killedBy(SIGTERM));
  EXPECT_EQ(process->pid(), 0u);
  EXPECT_FALSE(process->signal(SIGTERM)) << "the id may belong to someone else now";
}

TEST(PosixProcess, ConcurrentWaitAndSignalAgree) {
  for (int i = 0; i < 20; ++i) {
    auto process = *platform::systemProcessLauncher().start(shell("exit 7"));
    Result<ExitStatus> other = makeError("not waited");
    std::thread waiter([&] { other = process->wait(); });
    process->signal(SIGTERM);  // may land before or after the end; never fails the wait
    auto status = process->wait();
    waiter.join();
    ASSERT_TRUE(status.ok() && other.ok());
    EXPECT_EQ(*status, *other);
    EXPECT_TRUE(*status == ExitStatus::exited(7) || *status == ExitStatus::killedBy(SIGTERM)) << status->describe();
  }
}

TEST(PosixProcess, DroppedHandlesLeaveNoZombie) {
  std::uint32_t pid = 0;
  {
    auto p = platform::systemProcessLauncher().start(shell("exit 0"));
    ASSERT_TRUE(p.ok());
    pid = (*p)->pid();
  }
  EXPECT_TRUE(eventually([&] { return gone(pid); }));
}

TEST(PosixProcess, StdinRoundTripAndAClosedReaderIsAnErrorNotASignal) {
  auto spec = shell("cat");
  spec.stdinMode = Stdio::Pipe;
  spec.stdoutMode = Stdio::Pipe;
  auto process = *platform::systemProcessLauncher().start(spec);
  auto in = process->takeStdin();
  auto out = process->takeStdout();
  ASSERT_TRUE(in && out);
  EXPECT_EQ(process->takeStdout(), nullptr) << "a pipe is taken once";
  ASSERT_TRUE(in->write("hello\nworld").ok());
  in->close();
  LineReader reader(*out);
  std::string_view line;
  std::vector<std::string> lines;
  while (*reader.next(line)) lines.emplace_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"hello", "world"}));
  EXPECT_TRUE(process->wait()->success());

  auto deaf = shell("exec 0<&-; sleep 0.2");
  deaf.stdinMode = Stdio::Pipe;
  auto p2 = *platform::systemProcessLauncher().start(deaf);
  auto in2 = p2->takeStdin();
  ASSERT_TRUE(p2->wait().ok());
  EXPECT_FALSE(in2->write(std::string(1 << 17, 'x')).ok());
}

TEST(RunAndStreamLines, DeliversBothStreamsLineByLine) {
  auto c = capture(shell(R"(printf 'a\r\nb\n'; printf 'e1\ne2' >&2; printf 'tail'; exit 4)"));
  EXPECT_EQ(c.out, (std::vector<std::string>{"a", "b", "tail"}));
  EXPECT_EQ(c.err, (std::vector<std::string>{"e1", "e2"}));
  EXPECT_EQ(c.status, ExitStatus::exited(4));
}

TEST(SpawnDetached, RunsInItsOwnSessionAndIsReaped) {
  auto pid = spawnDetached(platform::systemProcessLauncher(), shell("sleep 0.3"));
  ASSERT_TRUE(pid.ok()) << pid.error();
  EXPECT_EQ(::getsid(static_cast<pid_t>(*pid)), static_cast<pid_t>(*pid));
  EXPECT_FALSE(isZombieOrGone(*pid));
  EXPECT_TRUE(eventually([&] { return gone(*pid); }));
}

TEST(RunWithTimeLimit, RunsTheArgvAsGivenAndCollectsStdoutOnly) {
  // No shell in between: the metacharacters arrive as plain text.
  auto out = runWithTimeLimit(platform::systemProcessLauncher(),
                              ProcessSpec::fromArgv({"printf", "%s|", "a b", "$(id)", ";rm"}), 5s);
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->out, "a b|$(id)|;rm|");
  EXPECT_FALSE(out->timedOut);

  auto quiet = runWithTimeLimit(platform::systemProcessLauncher(), shell("echo oops >&2; exit 3"), 5s);
  ASSERT_TRUE(quiet) << quiet.error();
  EXPECT_EQ(quiet->out, "");  // stderr is not mixed in; the exit status is nobody's business here
  EXPECT_FALSE(quiet->timedOut);

  auto missing =
      runWithTimeLimit(platform::systemProcessLauncher(), ProcessSpec::fromArgv({"vexlo-no-such-program"}), 1s);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory");
}

TEST(RunWithTimeLimit, KillsAProgramThatOutstaysItsTime) {
  struct Case {
    const char* name;
    const char* script;
    const char* partial;
  };
  const Case cases[] = {
      {"still writing", "echo partial; exec sleep 30", "partial\n"},
      {"output closed early buys no time", "echo partial; exec >&- ; sleep 30", "partial\n"},
  };
  for (const auto& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    auto out = runWithTimeLimit(platform::systemProcessLauncher(), shell(c.script), 300ms);
    ASSERT_TRUE(out) << c.name << ": " << out.error();
    EXPECT_TRUE(out->timedOut) << c.name;
    EXPECT_EQ(out->out, c.partial) << c.name;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << c.name;
  }
}

TEST(RunWithTimeLimit, AStartFailureOfTheLauncherIsTheError) {
  FakeProcessLauncher launcher;
  launcher.push(makeError("Permission denied"));
  auto out = runWithTimeLimit(launcher, ProcessSpec::fromArgv({"tool", "--x"}), 1s);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error(), "Permission denied");
  ASSERT_EQ(launcher.specs().size(), 1U);
  EXPECT_EQ(launcher.specs()[0].program, "tool");
  EXPECT_EQ(launcher.specs()[0].args, std::vector<std::string>{"--x"});
  EXPECT_EQ(launcher.specs()[0].stdinMode, Stdio::Null);
  EXPECT_EQ(launcher.specs()[0].stderrMode, Stdio::Null);
}

}  // namespace
}  // namespace vexlo::base
