#include "platform/posix/command_runner_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include "base/text.h"

extern char** environ;  // NOLINT(readability-redundant-declaration): POSIX leaves it undeclared

namespace vexlo::platform {
namespace {

std::vector<char*> argvPointers(const std::vector<std::string>& argv) {
  std::vector<char*> out;
  out.reserve(argv.size() + 1);
  for (const auto& a : argv)
    out.push_back(const_cast<char*>(a.c_str()));  // NOLINT(cppcoreguidelines-pro-type-const-cast): exec's signature
  out.push_back(nullptr);
  return out;
}

// Child starts with default signal handling and nothing blocked, whatever the
// host did to its own threads.
class SpawnAttributes {
 public:
  explicit SpawnAttributes(bool ownGroup) {
    posix_spawnattr_init(&m_attr);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigmask(&m_attr, &none);
    posix_spawnattr_setsigdefault(&m_attr, &defaults);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (ownGroup) {
      flags |= POSIX_SPAWN_SETPGROUP;
      posix_spawnattr_setpgroup(&m_attr, 0);
    }
    posix_spawnattr_setflags(&m_attr, flags);
  }
  ~SpawnAttributes() { posix_spawnattr_destroy(&m_attr); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  const posix_spawnattr_t* get() const { return &m_attr; }

 private:
  posix_spawnattr_t m_attr{};
};

class FileActions {
 public:
  FileActions() { posix_spawn_file_actions_init(&m_actions); }
  ~FileActions() { posix_spawn_file_actions_destroy(&m_actions); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  void devNull(int fd, int flags) { posix_spawn_file_actions_addopen(&m_actions, fd, "/dev/null", flags, 0); }
  void dup(int from, int to) { posix_spawn_file_actions_adddup2(&m_actions, from, to); }
  const posix_spawn_file_actions_t* get() const { return &m_actions; }

 private:
  posix_spawn_file_actions_t m_actions{};
};

int waitFor(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

bool makePipe(int fds[2]) {
  if (::pipe(fds) != 0) return false;
  ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
  return true;
}

}  // namespace

Result<system::CommandOutput> PosixCommandRunner::run(const std::vector<std::string>& argv,
                                                      std::chrono::milliseconds timeout) {
  if (argv.empty()) return makeError(base::errnoText(EINVAL));
  int fds[2];
  if (!makePipe(fds)) return makeError(base::errnoText(errno));
  FileActions actions;
  actions.devNull(0, O_RDONLY);
  actions.dup(fds[1], 1);
  actions.devNull(2, O_WRONLY);
  const SpawnAttributes attrs(false);
  auto args = argvPointers(argv);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, argv[0].c_str(), actions.get(), attrs.get(), args.data(), environ);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    return makeError(base::errnoText(rc));
  }

  system::CommandOutput result;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  char buffer[4096];
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timedOut = true;
      ::kill(pid, SIGKILL);
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;  // timeout is handled at the top
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  // A program may close its output and go on running; it gets until the
  // same deadline to end.
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      result.timedOut = true;
      ::kill(pid, SIGKILL);
      waitFor(pid);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return result;
}

Status PosixCommandRunner::launch(const std::vector<std::string>& argv) {
  if (argv.empty()) return makeError(base::errnoText(EINVAL));
  FileActions actions;
  actions.devNull(0, O_RDONLY);
  actions.devNull(1, O_WRONLY);
  actions.devNull(2, O_WRONLY);
  // Its own process group: a Ctrl-C meant for the host does not close the
  // settings window it opened.
  const SpawnAttributes attrs(true);
  auto args = argvPointers(argv);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, argv[0].c_str(), actions.get(), attrs.get(), args.data(), environ);
  if (rc != 0) return makeError(base::errnoText(rc));
  std::thread([pid] { waitFor(pid); }).detach();
  return okStatus();
}

}  // namespace vexlo::platform
