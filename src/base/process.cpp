// The conveniences of the process interface. Portable: they reach the OS only
// through the launcher they are given.
#include "base/process.h"

#include <csignal>
#include <mutex>
#include <thread>

#include "base/line_reader.h"

namespace vexlo::base {

namespace {

#if defined(SIGKILL)
// Used only to force an overrunning helper to end; it cannot be caught or ignored, so the wait
// after it returns.
constexpr int kKillSignal = SIGKILL;
#else
constexpr int kKillSignal = 9;  // not in <csignal> everywhere; a launcher maps it to its OS's forced end
#endif

}  // namespace

// A signal death wins over `code`: killedBy(15) gives "killed by signal 15", exited(3) gives "exit
// code 3".
std::string ExitStatus::describe() const {
  if (signaled) return "killed by signal " + std::to_string(signal);
  return "exit code " + std::to_string(code);
}

ProcessSpec ProcessSpec::fromArgv(std::vector<std::string> argv) {
  ProcessSpec spec;
  // An empty vector yields an empty program, left to the launcher; {"tool", "-v"} gives program
  // "tool" and args {"-v"}.
  if (argv.empty()) return spec;
  spec.program = std::move(argv.front());
  spec.args.assign(std::make_move_iterator(argv.begin() + 1), std::make_move_iterator(argv.end()));
  return spec;
}

Result<ExitStatus> runAndStreamLines(ProcessLauncher& launcher, ProcessSpec spec, const LineCallback& onLine) {
  spec.stdoutMode = Stdio::Pipe;
  spec.stderrMode = Stdio::Pipe;
  auto started = launcher.start(spec);
  if (!started) return Error{started.error()};
  auto process = *started;
  auto out = process->takeStdout();
  auto err = process->takeStderr();
  if (!out || !err) return makeError("pipes not available");

  std::mutex callbackMutex;
  auto pump = [&](ReadStream& stream, StreamId id) -> Status {
    LineReader reader(stream);
    std::string_view line;
    for (;;) {
      auto more = reader.next(line);
      if (!more) return Error{more.error()};
      if (!*more) return okStatus();
      // The view dies at the next `next` call, so it is copied first; the callback then runs under
      // the mutex, so the two pumps never call it at once.
      const std::string copy(line);
      std::lock_guard lock(callbackMutex);
      onLine(id, copy);
    }
  };
  Status errStatus = okStatus();
  // stderr drains on its own thread while this one drains stdout, so the child cannot block on a
  // full pipe that nobody reads.
  std::thread errThread([&] { errStatus = pump(*err, StreamId::Stderr); });
  const Status outStatus = pump(*out, StreamId::Stdout);
  out.reset();
  errThread.join();
  // Waiting after both pumps reaps the child even when a read failed; a stdout error is reported
  // before a stderr one, and either one before the exit status.
  auto status = process->wait();
  if (!outStatus.ok()) return Error{outStatus.error()};
  if (!errStatus.ok()) return Error{errStatus.error()};
  return status;
}

Result<std::uint32_t> spawnDetached(ProcessLauncher& launcher, ProcessSpec spec) {
  spec.newSession = true;
  spec.stdinMode = Stdio::Null;
  spec.stdoutMode = Stdio::Null;
  spec.stderrMode = Stdio::Null;
  auto started = launcher.start(spec);
  if (!started) return Error{started.error()};
  return (*started)->pid();
}

Result<TimedOutput> runWithTimeLimit(ProcessLauncher& launcher, ProcessSpec spec, std::chrono::milliseconds limit) {
  using Clock = std::chrono::steady_clock;
  spec.stdinMode = Stdio::Null;
  spec.stdoutMode = Stdio::Pipe;
  spec.stderrMode = Stdio::Null;
  // Taken before `start`, so the launch time counts against `limit`.
  const auto deadline = Clock::now() + limit;
  auto started = launcher.start(spec);
  if (!started) return Error{started.error()};
  auto process = *started;
  auto out = process->takeStdout();

  TimedOutput result;
  char buffer[4096];
  while (out) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      result.timedOut = true;
      break;
    }
    auto got = out->readWithin(buffer, sizeof buffer, left);
    // A nullopt (nothing within `left`) loops back, and the deadline check then sets `timedOut`.
    if (!got || (*got && **got == 0)) break;  // a broken pipe ends the output like its end
    if (*got) result.out.append(buffer, **got);
  }
  out.reset();

  // A program may close its output and go on running; it gets until the
  // same deadline to end.
  for (;;) {
    auto ended = process->tryWait();
    if (!ended || *ended) break;
    // A timeout while reading kills at once; otherwise the child is polled every 5 ms until it
    // ends or the deadline passes.
    if (result.timedOut || Clock::now() >= deadline) {
      result.timedOut = true;
      process->signal(kKillSignal);
      (void)process->wait();
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return result;
}

}  // namespace vexlo::base
