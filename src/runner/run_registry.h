#pragma once
// The run registry: which Claude Code process runs for which project, so a
// run can be stopped. One lock, held only for single map operations; signals
// are sent outside it.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/process.h"

namespace vexlo::runner {

// One run's entry. Deregistration compares tickets, not ids: an id can come
// back for a later process, a ticket cannot.
struct RunTicket {
  RunTicket(std::uint32_t id, std::shared_ptr<base::Process> proc) : pid(id), process(std::move(proc)) {}
  const std::uint32_t pid;
  const std::shared_ptr<base::Process> process;
  // Set by a stop before the process is signalled, read by the run at its end.
  std::atomic<bool> stopRequested{false};
};

class RunRegistry {
 public:
  // Replaces any entry the project already has (the newer run wins).
  void add(const std::string& projectId, std::shared_ptr<RunTicket> ticket);
  // Removes the project's entry only if it is still `ticket`.
  void remove(const std::string& projectId, const RunTicket& ticket);
  // Removes and returns the project's entry.
  std::shared_ptr<RunTicket> take(const std::string& projectId);
  [[nodiscard]] std::optional<std::uint32_t> pidOf(const std::string& projectId) const;
  [[nodiscard]] std::size_t size() const;

  // Stops the project's run: removes its entry, marks it stopped and sends
  // SIGTERM to that process only. False when the project had no entry.
  bool stop(const std::string& projectId);

 private:
  mutable std::mutex m_mutex;
  std::map<std::string, std::shared_ptr<RunTicket>> m_entries;
};

// The host's one registry (CHILD_PIDS), alive for the whole process.
std::shared_ptr<RunRegistry> childPids();

}  // namespace vexlo::runner
