#pragma once
// Background programs a test needs for a while (Xvfb, a private D-Bus, a
// clipboard owner): started with an explicit argv, stopped and reaped when
// the object goes away, so no test leaves anything running.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace vexlo::testing {

class ChildProcess {
 public:
  enum class Capture { None, Stdout, StdoutAndStderr };

  // Starts argv; captured output can be read with readLine. Check running()
  // afterwards.
  explicit ChildProcess(const std::vector<std::string>& argv, Capture capture = Capture::None) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));  // NOLINT
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    int fds[2] = {-1, -1};
    if (capture != Capture::None && ::pipe(fds) == 0) {
      ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
      posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
      if (capture == Capture::StdoutAndStderr) posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
      posix_spawn_file_actions_addclose(&actions, fds[1]);
    }
    const int rc = ::posix_spawnp(&m_pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (fds[1] >= 0) ::close(fds[1]);
    m_out = fds[0];
    if (rc != 0) m_pid = -1;
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() { stop(); }

  [[nodiscard]] bool running() const { return m_pid > 0; }
  [[nodiscard]] pid_t pid() const { return m_pid; }

  // The next line of output, without its line feed; nullopt at end of output
  // or when `timeout` passes first.
  std::optional<std::string> readLine(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      if (auto nl = m_buffer.find('\n'); nl != std::string::npos) {
        std::string line = m_buffer.substr(0, nl);
        m_buffer.erase(0, nl + 1);
        return line;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (m_out < 0 || left <= 0) return std::nullopt;
      pollfd p{m_out, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      char chunk[512];
      const ssize_t n = ::read(m_out, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      m_buffer.append(chunk, static_cast<std::size_t>(n));
    }
  }

  // SIGTERM, then SIGKILL if it has not ended within two seconds.
  void stop() {
    if (m_out >= 0) {
      ::close(m_out);
      m_out = -1;
    }
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    int status = 0;
    while (::waitpid(m_pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() >= deadline) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    m_pid = -1;
  }

 private:
  pid_t m_pid = -1;
  int m_out = -1;
  std::string m_buffer;
};

}  // namespace vexlo::testing
