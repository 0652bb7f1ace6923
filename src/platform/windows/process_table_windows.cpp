/*
 * Looks up and stops processes by id, pairing each id with the process's creation time so that a
 * reused id never matches another process. startTime reads that time. signal and waitGone open the
 * process once, compare its time with the one the caller recorded, and then terminate or wait
 * through that same handle.
 */
#include "platform/windows/process_table_windows.h"

#include <windows.h>

#include <cstdint>

namespace vexlo::platform {

namespace {

// Owns one process handle and closes it when the scope ends. Copies are deleted so the handle is
// closed once, and a null handle from a failed OpenProcess is skipped.
class Handle {
 public:
  explicit Handle(HANDLE handle) : m_handle(handle) {}
  ~Handle() {
    if (m_handle != nullptr) CloseHandle(m_handle);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  [[nodiscard]] HANDLE get() const { return m_handle; }

 private:
  HANDLE m_handle;
};

// The creation time of the process behind `process`, while it still runs.
std::optional<std::string> creationOf(HANDLE process) {
  DWORD exitCode = 0;
  // A process that has already exited, or a failed query, yields no time, so callers treat it as
  // gone.
  if (GetExitCodeProcess(process, &exitCode) == FALSE || exitCode != STILL_ACTIVE) return std::nullopt;
  FILETIME created{};
  FILETIME exited{};
  FILETIME kernel{};
  FILETIME user{};
  if (GetProcessTimes(process, &created, &exited, &kernel, &user) == FALSE) return std::nullopt;
  // Joins the two 32-bit halves into one tick count, whose decimal text is what callers store and
  // compare; for example, high 1 and low 2 give "4294967298".
  const std::uint64_t ticks = (static_cast<std::uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
  return std::to_string(ticks);
}

// Query access for the time check, terminate for signal, synchronize for waitGone's wait.
constexpr DWORD kAccess = PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE;

}  // namespace

std::uint32_t WindowsProcessTable::selfPid() const { return GetCurrentProcessId(); }

std::optional<std::string> WindowsProcessTable::startTime(std::uint32_t pid) const {
  const Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (process.get() == nullptr) return std::nullopt;
  return creationOf(process.get());
}

bool WindowsProcessTable::signal(std::uint32_t pid, const std::string& startTime, runner::StopSignal signal) {
  (void)signal;
  // The handle names the process checked, whatever happens to the id later.
  const Handle process(OpenProcess(kAccess, FALSE, pid));
  // A missing process or a different time means the id no longer names the recorded process, so
  // nothing is terminated.
  if (process.get() == nullptr || creationOf(process.get()) != startTime) return false;
  return TerminateProcess(process.get(), 1) != FALSE;
}

bool WindowsProcessTable::waitGone(std::uint32_t pid, const std::string& startTime, std::chrono::milliseconds limit) {
  const Handle process(OpenProcess(kAccess, FALSE, pid));
  // Here the same mismatch counts as success, because the recorded process is already gone.
  if (process.get() == nullptr || creationOf(process.get()) != startTime) return true;
  return WaitForSingleObject(process.get(), static_cast<DWORD>(limit.count())) == WAIT_OBJECT_0;
}

}  // namespace vexlo::platform
