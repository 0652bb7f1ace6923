#include "platform/linux/process_table_linux.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <thread>

namespace vexlo::platform {

namespace {

std::string bootId() {
  std::ifstream in("/proc/sys/kernel/random/boot_id");
  std::string id;
  std::getline(in, id);
  return id.empty() ? "boot" : id;
}

// A descriptor for the process `pid`, or -1 (no such process, or a kernel
// before 5.3 without pidfds).
int openPidfd(std::uint32_t pid) {
#if defined(SYS_pidfd_open)
  return static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
#else
  (void)pid;
  errno = ENOSYS;
  return -1;
#endif
}

class Pidfd {
 public:
  explicit Pidfd(std::uint32_t pid) : m_fd(openPidfd(pid)), m_error(m_fd < 0 ? errno : 0) {}
  ~Pidfd() {
    if (m_fd >= 0) ::close(m_fd);
  }
  Pidfd(const Pidfd&) = delete;
  Pidfd& operator=(const Pidfd&) = delete;
  [[nodiscard]] int fd() const { return m_fd; }
  [[nodiscard]] bool noSuchProcess() const { return m_fd < 0 && m_error == ESRCH; }

 private:
  int m_fd;
  int m_error;
};

}  // namespace

std::uint32_t LinuxProcessTable::selfPid() const { return static_cast<std::uint32_t>(::getpid()); }

std::optional<std::string> LinuxProcessTable::startTime(std::uint32_t pid) const {
  if (pid == 0) return std::nullopt;
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return std::nullopt;
  // The command name (field 2) is in parentheses and may hold anything.
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(close + 1));
  std::string state;
  fields >> state;
  // A zombie has ended; only its parent's wait is missing.
  if (state.empty() || state == "Z" || state == "X") return std::nullopt;
  std::string field;
  for (int index = 4; index <= 22 && fields >> field; ++index) {
  }
  if (field.empty() || !fields) return std::nullopt;
  static const std::string boot = bootId();
  return boot + ":" + field;
}

bool LinuxProcessTable::signal(std::uint32_t pid, const std::string& startTime, runner::StopSignal signal) {
  const int sig = signal == runner::StopSignal::Kill ? SIGKILL : SIGTERM;
  // Open first, then check: the descriptor then names the process checked.
  const Pidfd pidfd(pid);
  if (pidfd.noSuchProcess()) return false;
  if (this->startTime(pid) != startTime) return false;
  // Checked while the descriptor holds the leader: its group's id is its own.
  if (::getpgid(static_cast<pid_t>(pid)) == static_cast<pid_t>(pid)) return ::killpg(static_cast<pid_t>(pid), sig) == 0;
#if defined(SYS_pidfd_send_signal)
  if (pidfd.fd() >= 0) return ::syscall(SYS_pidfd_send_signal, pidfd.fd(), sig, nullptr, 0) == 0;
#endif
  return ::kill(static_cast<pid_t>(pid), sig) == 0;
}

bool LinuxProcessTable::waitGone(std::uint32_t pid, const std::string& startTime, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  const Pidfd pidfd(pid);
  if (pidfd.noSuchProcess() || this->startTime(pid) != startTime) return true;
  if (pidfd.fd() >= 0) {
    // Readable once the process has ended, whoever its parent is.
    pollfd ready{pidfd.fd(), POLLIN, 0};
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      const int n = ::poll(&ready, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
      if (n > 0) return true;
      if (n == 0) return this->startTime(pid) != startTime;
      if (errno != EINTR) break;
    }
  }
  while (this->startTime(pid) == startTime) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

}  // namespace vexlo::platform
