#pragma once
// Processes by id, for programs this instance did not start: a Claude Code
// left running by an earlier instance that ended without stopping it. An id
// alone can name a stranger once the system reuses it, so every call also
// names the start time the process had when it was recorded.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace vexlo::runner {

enum class StopSignal {
  Terminate,  // SIGTERM: the program may end in its own way
  Kill,       // SIGKILL: ends it at once
};

class ProcessTable {
 public:
  virtual ~ProcessTable() = default;

  // This program's own process id.
  [[nodiscard]] virtual std::uint32_t selfPid() const = 0;
  // When the process `pid` started, in a form no later process with the same
  // id has (an opaque text); nullopt when no live process has that id.
  [[nodiscard]] virtual std::optional<std::string> startTime(std::uint32_t pid) const = 0;
  // Sends `signal` to `pid` only while it is still the process that started
  // at `startTime`, and to the whole group when it leads one (a run and what
  // its tools started). True when it was delivered.
  virtual bool signal(std::uint32_t pid, const std::string& startTime, StopSignal signal) = 0;
  // Waits up to `limit` for that process to end; true once it is gone.
  virtual bool waitGone(std::uint32_t pid, const std::string& startTime, std::chrono::milliseconds limit) = 0;
};

}  // namespace vexlo::runner
