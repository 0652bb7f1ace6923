#include "platform/macos/process_table_macos.h"

#include <libproc.h>
#include <signal.h>
#include <sys/proc_info.h>
#include <unistd.h>

#include <thread>

namespace vexlo::platform {

std::uint32_t MacProcessTable::selfPid() const { return static_cast<std::uint32_t>(::getpid()); }

std::optional<std::string> MacProcessTable::startTime(std::uint32_t pid) const {
  if (pid == 0) return std::nullopt;
  proc_bsdinfo info{};
  const int size = ::proc_pidinfo(static_cast<int>(pid), PROC_PIDTBSDINFO, 0, &info, sizeof info);
  if (size != static_cast<int>(sizeof info) || info.pbi_status == SZOMB) return std::nullopt;
  return std::to_string(info.pbi_start_tvsec) + "." + std::to_string(info.pbi_start_tvusec);
}

bool MacProcessTable::signal(std::uint32_t pid, const std::string& startTime, runner::StopSignal signal) {
  // macOS has no process descriptor: the check and the signal are two steps,
  // microseconds apart, and the id of a just-ended process is not reused at once.
  if (this->startTime(pid) != startTime) return false;
  const int sig = signal == runner::StopSignal::Kill ? SIGKILL : SIGTERM;
  const auto id = static_cast<pid_t>(pid);
  // A run leads a group of its own: what its tools started ends with it.
  if (::getpgid(id) == id) return ::killpg(id, sig) == 0;
  return ::kill(id, sig) == 0;
}

bool MacProcessTable::waitGone(std::uint32_t pid, const std::string& startTime, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (this->startTime(pid) == startTime) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

}  // namespace vexlo::platform
