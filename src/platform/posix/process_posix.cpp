// POSIX implementation of the process interface (Linux and macOS).
#include "platform/posix/process_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/text.h"
#include "platform/platform.h"

extern char** environ;  // NOLINT(readability-redundant-declaration): not declared by every libc header

namespace vexlo::platform {

using base::errnoText;
using base::ExitStatus;
using base::Process;
using base::ProcessSpec;
using base::ReadStream;
using base::Stdio;
using base::WriteStream;

namespace {

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : m_fd(fd) {}
  Fd(Fd&& other) noexcept : m_fd(other.release()) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }

  [[nodiscard]] int get() const { return m_fd; }
  [[nodiscard]] bool valid() const { return m_fd >= 0; }
  int release() {
    const int fd = m_fd;
    m_fd = -1;
    return fd;
  }
  void reset(int fd = -1) {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = fd;
  }

 private:
  int m_fd = -1;
};

class FdReadStream final : public ReadStream {
 public:
  explicit FdReadStream(Fd fd) : m_fd(std::move(fd)) {}
  Result<std::size_t> read(char* buffer, std::size_t size) override {
    for (;;) {
      const ssize_t n = ::read(m_fd.get(), buffer, size);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) return makeError(errnoText(errno));
    }
  }

  Result<std::optional<std::size_t>> readWithin(char* buffer, std::size_t size,
                                                std::chrono::milliseconds limit) override {
    pollfd ready{m_fd.get(), POLLIN, 0};
    const int n = ::poll(&ready, 1, static_cast<int>(std::max<std::int64_t>(limit.count(), 0)));
    if (n < 0 && errno != EINTR) return makeError(errnoText(errno));
    if (n <= 0) return std::optional<std::size_t>();  // nothing yet (or interrupted): the caller decides
    auto got = read(buffer, size);
    if (!got) return Error{got.error()};
    return std::optional<std::size_t>(*got);
  }

 private:
  Fd m_fd;
};

class FdWriteStream final : public WriteStream {
 public:
  explicit FdWriteStream(Fd fd) : m_fd(std::move(fd)) {}

  Status write(std::string_view data) override {
    if (!m_fd.valid()) return makeError("stream closed");
    // A child that closed its stdin must not end the host with SIGPIPE: block
    // the signal for this thread and swallow the one this write raised.
    sigset_t pipeSet;
    sigset_t oldSet;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSet, &oldSet);
    sigset_t pending;
    sigpending(&pending);
    const bool wasPending = sigismember(&pending, SIGPIPE) == 1;

    int error = 0;
    while (!data.empty()) {
      const ssize_t n = ::write(m_fd.get(), data.data(), data.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        error = errno;
        break;
      }
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    if (error == EPIPE && !wasPending) {
      const timespec zero{};
      while (sigtimedwait(&pipeSet, nullptr, &zero) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &oldSet, nullptr);
    if (error != 0) return makeError(errnoText(error));
    return okStatus();
  }

  void close() override { m_fd.reset(); }

 private:
  Fd m_fd;
};

ExitStatus fromWaitStatus(int status) {
  if (WIFSIGNALED(status)) return ExitStatus::killedBy(WTERMSIG(status));
  return ExitStatus::exited(WEXITSTATUS(status));
}

class PosixProcess final : public Process {
 public:
  PosixProcess(pid_t pid, bool leadsGroup, Fd in, Fd out, Fd err)
      : m_pid(pid),
        m_leadsGroup(leadsGroup),
        m_stdin(std::move(in)),
        m_stdout(std::move(out)),
        m_stderr(std::move(err)) {}

  ~PosixProcess() override {
    std::lock_guard lock(m_mutex);
    if (m_status) return;
    // Nobody waits any more, but the child must not stay a zombie.
    std::thread([pid = m_pid] {
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  }

  [[nodiscard]] std::uint32_t pid() const override {
    std::lock_guard lock(m_mutex);
    return m_status ? 0 : static_cast<std::uint32_t>(m_pid);
  }

  std::unique_ptr<ReadStream> takeStdout() override { return takeRead(m_stdout); }
  std::unique_ptr<ReadStream> takeStderr() override { return takeRead(m_stderr); }
  std::unique_ptr<WriteStream> takeStdin() override {
    std::lock_guard lock(m_mutex);
    if (!m_stdin.valid()) return nullptr;
    return std::make_unique<FdWriteStream>(std::move(m_stdin));
  }

  Result<ExitStatus> wait() override {
    // Wait for the end without reaping, so the id stays ours (and `signal`
    // cannot hit a stranger) until the status is taken under the lock.
    siginfo_t info{};
    int waitError = 0;
    while (::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOWAIT) < 0) {
      if (errno == EINTR) continue;
      waitError = errno;
      break;
    }
    std::lock_guard lock(m_mutex);
    if (m_status) return *m_status;
    if (waitError != 0) return makeError(errnoText(waitError));
    auto reaped = reapLocked(0);
    if (!reaped || !*reaped) return makeError(m_lastError.empty() ? "process not reaped" : m_lastError);
    return **reaped;
  }

  Result<std::optional<ExitStatus>> tryWait() override {
    std::lock_guard lock(m_mutex);
    if (m_status) return std::optional<ExitStatus>(*m_status);
    auto reaped = reapLocked(WNOHANG);
    if (!reaped) return makeError(m_lastError);
    return *reaped;
  }

  bool signal(int sig) override {
    std::lock_guard lock(m_mutex);
    if (m_status) return false;
    return ::kill(m_pid, sig) == 0;
  }

  bool signalGroup(int sig) override {
    std::lock_guard lock(m_mutex);
    if (m_status) return false;
    return (m_leadsGroup ? ::killpg(m_pid, sig) : ::kill(m_pid, sig)) == 0;
  }

 private:
  std::unique_ptr<ReadStream> takeRead(Fd& fd) {
    std::lock_guard lock(m_mutex);
    if (!fd.valid()) return nullptr;
    return std::make_unique<FdReadStream>(std::move(fd));
  }

  // nullopt on failure (m_lastError set); an empty inner value while running.
  std::optional<std::optional<ExitStatus>> reapLocked(int flags) {
    int status = 0;
    for (;;) {
      const pid_t r = ::waitpid(m_pid, &status, flags);
      if (r == m_pid) {
        m_status = fromWaitStatus(status);
        return std::optional<ExitStatus>(*m_status);
      }
      if (r == 0) return std::optional<ExitStatus>();
      if (errno == EINTR) continue;
      m_lastError = errnoText(errno);
      return std::nullopt;
    }
  }

  const pid_t m_pid;
  const bool m_leadsGroup;
  mutable std::mutex m_mutex;
  std::optional<ExitStatus> m_status;
  std::string m_lastError;
  Fd m_stdin;
  Fd m_stdout;
  Fd m_stderr;
};

bool isExecutableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Resolves the program in the parent, where allocating is allowed.
Result<std::string> resolveProgram(const std::string& program, const std::map<std::string, std::string>& env) {
  if (program.empty()) return makeError(errnoText(ENOENT));
  if (program.find('/') != std::string::npos) {
    if (program.front() == '/') return program;
    std::error_code ec;
    auto absolute = std::filesystem::absolute(program, ec);
    if (ec) return makeError(ec.message());
    return absolute.string();
  }
  auto it = env.find("PATH");
  const std::string searchPath = it != env.end() ? it->second : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= searchPath.size()) {
    std::size_t colon = searchPath.find(':', start);
    if (colon == std::string::npos) colon = searchPath.size();
    std::string dir = searchPath.substr(start, colon - start);
    if (dir.empty()) dir = ".";
    std::string candidate = dir + "/" + program;
    if (isExecutableFile(candidate)) return candidate;
    start = colon + 1;
  }
  return makeError(errnoText(ENOENT));
}

std::map<std::string, std::string> buildEnvironment(const ProcessSpec& spec) {
  std::map<std::string, std::string> env;
  if (!spec.clearEnv) {
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
      const std::string_view entry(*e);
      const auto eq = entry.find('=');
      if (eq == std::string_view::npos || eq == 0) continue;
      env.emplace(std::string(entry.substr(0, eq)), std::string(entry.substr(eq + 1)));
    }
  }
  for (const auto& name : spec.unsetEnv) env.erase(name);
  for (const auto& [name, value] : spec.setEnv) env[name] = value;
  return env;
}

// posix_spawn reports one error for every step of the start; a working
// directory that cannot be entered is told apart from a program that cannot
// be run by looking at the directory afterwards.
int workDirError(const std::string& dir) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  if (::access(dir.c_str(), X_OK) != 0) return errno;
  return 0;
}

// A descriptor the child takes as 0, 1 or 2 must not already be one of them
// (a host started with a standard stream closed hands those numbers out
// again), or one dup2 of the start could overwrite the source of another.
Result<Fd> aboveStandardStreams(Fd fd) {
  if (fd.get() > 2) return fd;
  const int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 3);
  if (moved < 0) return makeError(errnoText(errno));
  return Fd(moved);
}

class SpawnSetup {
 public:
  SpawnSetup() {
    m_attrOk = ::posix_spawnattr_init(&m_attr) == 0;
    m_actionsOk = ::posix_spawn_file_actions_init(&m_actions) == 0;
  }
  ~SpawnSetup() {
    if (m_actionsOk) ::posix_spawn_file_actions_destroy(&m_actions);
    if (m_attrOk) ::posix_spawnattr_destroy(&m_attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  [[nodiscard]] bool ready() const { return m_attrOk && m_actionsOk; }
  posix_spawnattr_t* attr() { return &m_attr; }
  posix_spawn_file_actions_t* actions() { return &m_actions; }

 private:
  posix_spawnattr_t m_attr{};
  posix_spawn_file_actions_t m_actions{};
  bool m_attrOk = false;
  bool m_actionsOk = false;
};

// Default dispositions for every signal, an empty mask, a new session when
// asked, the working directory, the three standard streams, and no other
// descriptor of the host (the web engine opens sockets without close-on-exec;
// a started program must not hold the DevTools port or the engine's channels).
int prepareSpawn(SpawnSetup& setup, bool newSession, const std::string& workDir, const int (&childFds)[3],
                 const Stdio (&modes)[3]) {
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (newSession) flags |= POSIX_SPAWN_SETSID;
#if defined(__APPLE__)
  flags |= POSIX_SPAWN_CLOEXEC_DEFAULT;
#endif
  sigset_t all;
  sigfillset(&all);
  sigset_t none;
  sigemptyset(&none);
  if (int rc = ::posix_spawnattr_setflags(setup.attr(), flags); rc != 0) return rc;
  if (int rc = ::posix_spawnattr_setsigdefault(setup.attr(), &all); rc != 0) return rc;
  if (int rc = ::posix_spawnattr_setsigmask(setup.attr(), &none); rc != 0) return rc;
  if (!workDir.empty()) {
    if (int rc = ::posix_spawn_file_actions_addchdir_np(setup.actions(), workDir.c_str()); rc != 0) return rc;
  }
  for (int i = 0; i < 3; ++i) {
    if (modes[i] == Stdio::Inherit) {
#if defined(__APPLE__)
      if (int rc = ::posix_spawn_file_actions_addinherit_np(setup.actions(), i); rc != 0) return rc;
#endif
      continue;
    }
    if (int rc = ::posix_spawn_file_actions_adddup2(setup.actions(), childFds[i], i); rc != 0) return rc;
  }
#if !defined(__APPLE__)
  if (int rc = ::posix_spawn_file_actions_addclosefrom_np(setup.actions(), 3); rc != 0) return rc;
#endif
  return 0;
}

Result<std::pair<Fd, Fd>> makePipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return makeError(errnoText(errno));
  return std::pair<Fd, Fd>(Fd(fds[0]), Fd(fds[1]));
}

}  // namespace

Result<std::shared_ptr<Process>> PosixProcessLauncher::start(const ProcessSpec& spec) {
  const auto env = buildEnvironment(spec);
  auto program = resolveProgram(spec.program, env);
  if (!program) return Error{program.error()};

  // posix_spawn starts the child without copying the host's address space
  // (glibc clones with the memory shared until exec, macOS starts it in the
  // kernel): forking a process that carries a web engine copies its page
  // tables, and the child then faults on every page it touches until exec.
  std::vector<std::string> envStrings;
  envStrings.reserve(env.size());
  for (const auto& [name, value] : env) envStrings.push_back(name + "=" + value);
  std::vector<char*> envp;
  envp.reserve(envStrings.size() + 1);
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string argv0 = spec.program;
  std::vector<std::string> argStrings = spec.args;
  std::vector<char*> argv{argv0.data()};
  for (auto& a : argStrings) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string workDir = spec.workDir ? spec.workDir->string() : std::string();

  auto devNull = aboveStandardStreams(Fd(::open("/dev/null", O_RDWR | O_CLOEXEC)));
  if (!devNull || !devNull->valid()) return makeError(errnoText(devNull ? errno : EBADF));

  // [0] is the child's end, [1] the host's.
  std::pair<Fd, Fd> streams[3];
  const Stdio modes[3] = {spec.stdinMode, spec.stdoutMode, spec.stderrMode};
  for (int i = 0; i < 3; ++i) {
    if (modes[i] != Stdio::Pipe) continue;
    auto p = makePipe();
    if (!p) return Error{p.error()};
    auto childEnd = aboveStandardStreams(i == 0 ? std::move(p->first) : std::move(p->second));
    if (!childEnd) return Error{childEnd.error()};
    streams[i] = {std::move(*childEnd), i == 0 ? std::move(p->second) : std::move(p->first)};
  }
  int childFds[3];
  for (int i = 0; i < 3; ++i) {
    childFds[i] = modes[i] == Stdio::Pipe ? streams[i].first.get() : modes[i] == Stdio::Null ? devNull->get() : i;
  }

  SpawnSetup setup;
  if (!setup.ready()) return makeError(errnoText(ENOMEM));
  if (const int rc = prepareSpawn(setup, spec.newSession, workDir, childFds, modes); rc != 0) {
    return makeError(errnoText(rc));
  }
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, program->c_str(), setup.actions(), setup.attr(), argv.data(), envp.data());
  if (rc != 0) {
    if (!workDir.empty()) {
      if (const int dirError = workDirError(workDir); dirError != 0) {
        return makeError("cannot enter working directory " + workDir + ": " + errnoText(dirError));
      }
    }
    return makeError(errnoText(rc));
  }
  for (auto& s : streams) s.first.reset();
  return std::shared_ptr<Process>(std::make_shared<PosixProcess>(
      pid, spec.newSession, std::move(streams[0].second), std::move(streams[1].second), std::move(streams[2].second)));
}

base::ProcessLauncher& systemProcessLauncher() {
  static PosixProcessLauncher launcher;
  return launcher;
}

}  // namespace vexlo::platform
