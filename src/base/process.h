#pragma once
// Starting outside programs: always from an explicit argument vector, never
// through a shell, so nothing the page or the cloud sends can change what runs.
// `ProcessLauncher` is the seam: the platform layer starts real programs
// (`platform::systemProcessLauncher`), `FakeProcessLauncher`
// (tests/support/fake_process.h) scripts them for tests. The conveniences at the end
// are written against the interface only, so they work with either.
//
// Every started child is reaped exactly once: by `wait`, or, when the last
// handle is dropped before that, by a background waiter. Dropping a handle
// never kills the program.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace vexlo::base {

// What a child's standard stream is connected to.
enum class Stdio {
  Inherit,  // the host's own stream
  Pipe,     // a pipe the host reads (stdout/stderr) or writes (stdin)
  Null,     // /dev/null
};

struct ProcessSpec {
  // A path with a '/' is used as is (a relative one against the host's working
  // directory, not the child's); a bare name is searched in the child's PATH.
  std::string program;
  // Arguments after the program name (argv[1..]).
  std::vector<std::string> args;
  // Working directory of the child; unset keeps the host's.
  std::optional<std::filesystem::path> workDir;
  // Environment: the host's (unless `clearEnv`), then `unsetEnv` removed, then
  // `setEnv` applied.
  bool clearEnv = false;
  std::vector<std::string> unsetEnv;
  std::map<std::string, std::string> setEnv;
  Stdio stdinMode = Stdio::Inherit;
  Stdio stdoutMode = Stdio::Inherit;
  Stdio stderrMode = Stdio::Inherit;
  // Own session and process group, so the terminal's signals and the end of
  // the host do not reach it (installers, terminal emulators), and
  // `signalGroup` reaches everything it started.
  bool newSession = false;

  // `argv[0]` as the program, the rest as its arguments.
  static ProcessSpec fromArgv(std::vector<std::string> argv);
};

struct ExitStatus {
  bool signaled = false;
  int code = 0;    // exit code when !signaled
  int signal = 0;  // terminating signal when signaled

  [[nodiscard]] bool success() const { return !signaled && code == 0; }
  [[nodiscard]] std::string describe() const;  // "exit code 3" / "killed by signal 15"

  static ExitStatus exited(int code) { return ExitStatus{false, code, 0}; }
  static ExitStatus killedBy(int sig) { return ExitStatus{true, 0, sig}; }
  friend bool operator==(const ExitStatus&, const ExitStatus&) = default;
};

// For test failure messages.
inline std::ostream& operator<<(std::ostream& out, const ExitStatus& status) { return out << status.describe(); }

// The host's end of a child's stdout or stderr pipe.
class ReadStream {
 public:
  virtual ~ReadStream() = default;
  // Reads up to `size` bytes; 0 means end of stream. Retries interruptions.
  virtual Result<std::size_t> read(char* buffer, std::size_t size) = 0;
  // Like `read`, but nullopt when nothing arrived within `limit`. Streams
  // that never stall (in memory) may keep this default, which just reads.
  virtual Result<std::optional<std::size_t>> readWithin(char* buffer, std::size_t size,
                                                        std::chrono::milliseconds limit) {
    (void)limit;
    auto n = read(buffer, size);
    if (!n) return Error{n.error()};
    return std::optional<std::size_t>(*n);
  }
};

// The host's end of a child's stdin pipe.
class WriteStream {
 public:
  virtual ~WriteStream() = default;
  // Writes everything or fails (a reader that went away is an error, never a
  // SIGPIPE for the host).
  virtual Status write(std::string_view data) = 0;
  // Signals end of input to the child. Further writes fail.
  virtual void close() = 0;
};

class Process {
 public:
  virtual ~Process() = default;

  // 0 when the child is already known to have ended and been reaped.
  [[nodiscard]] virtual std::uint32_t pid() const = 0;

  // Each pipe can be taken once; null when not a pipe or already taken.
  virtual std::unique_ptr<ReadStream> takeStdout() = 0;
  virtual std::unique_ptr<ReadStream> takeStderr() = 0;
  virtual std::unique_ptr<WriteStream> takeStdin() = 0;

  // Blocks until the child ends and reaps it. Safe to call again (returns the
  // same status) and from several threads.
  virtual Result<ExitStatus> wait() = 0;
  // The status if the child has ended (reaping it), nullopt while it runs.
  virtual Result<std::optional<ExitStatus>> tryWait() = 0;

  // Sends `sig` to this process only (not its group). Never reaches another
  // program that reused the id: once reaped, the call does nothing and
  // reports false. True when the signal was delivered.
  virtual bool signal(int sig) = 0;
  // Sends `sig` to the process group the child leads (it was started with
  // `newSession`), so the programs it started get it too. Like `signal`, only
  // while the child is unreaped: until then the group's id is certainly its
  // own. A child without a group of its own gets the signal alone.
  virtual bool signalGroup(int sig) { return signal(sig); }
};

class ProcessLauncher {
 public:
  virtual ~ProcessLauncher() = default;
  // Errors are the system's description, e.g. "No such file or directory"
  // or "cannot enter working directory /x: No such file or directory";
  // callers put them in their own context.
  virtual Result<std::shared_ptr<Process>> start(const ProcessSpec& spec) = 0;
};

// ---- Conveniences built on the interface ----

enum class StreamId { Stdout, Stderr };
using LineCallback = std::function<void(StreamId stream, const std::string& line)>;

// Starts `spec` with stdout and stderr as pipes (stdin as `stdinMode` asks) and
// hands every line of both, in arrival order per stream, to `onLine` (from
// this thread and one helper thread, never at the same time). Lines are split
// on '\n' with a trailing '\r' removed; bytes are passed through unchanged.
// Returns when the program has ended and both streams are drained.
Result<ExitStatus> runAndStreamLines(ProcessLauncher& launcher, ProcessSpec spec, const LineCallback& onLine);

// Starts `spec` in its own session with every stream on /dev/null, leaves it
// running and reaps it in the background when it ends. Returns its process id.
Result<std::uint32_t> spawnDetached(ProcessLauncher& launcher, ProcessSpec spec);

struct TimedOutput {
  std::string out;  // everything the program wrote to standard output
  bool timedOut = false;
};

// Runs a short-lived helper program (a clipboard reader, `hostname`) with
// stdin and stderr on /dev/null and collects its standard output. A program
// still running after `limit` (whether or not it closed its output) is
// killed with SIGKILL and reaped; what it wrote until then is returned with
// `timedOut` set. The exit status is not reported: the helpers say what they
// have through their output. The error is the launcher's when it cannot start.
Result<TimedOutput> runWithTimeLimit(ProcessLauncher& launcher, ProcessSpec spec, std::chrono::milliseconds limit);

}  // namespace vexlo::base
