#pragma once
// The run registry: which Claude Code process runs for which project, so a
// run can be stopped, and every process a run started that has not ended yet
// (also one a newer run of its project replaced), so quitting can stop them
// all. One lock, held only for single map operations; signals are sent and
// processes waited for outside it.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/process.h"

namespace vexlo::runner {

// How long a stopped Claude Code has to end after SIGTERM before SIGKILL.
inline constexpr std::chrono::milliseconds kStopGrace{3000};

// One run's entry. Deregistration compares tickets, not ids: an id can come
// back for a later process, a ticket cannot.
struct RunTicket {
  RunTicket(std::uint32_t id, std::shared_ptr<base::Process> proc) : pid(id), process(std::move(proc)) {}
  const std::uint32_t pid;
  const std::shared_ptr<base::Process> process;
  // Set by a stop before the process is signalled, read by the run at its end.
  std::atomic<bool> stopRequested{false};

  // The run has reaped its process.
  void markEnded();
  [[nodiscard]] bool ended() const;
  // True once the process has ended, or false when `limit` passed first.
  bool waitEnded(std::chrono::milliseconds limit);

 private:
  mutable std::mutex m_mutex;
  std::condition_variable m_endedChanged;
  bool m_ended = false;
};

// The second half of a stop: SIGKILL for a process still running after
// `grace`. Blocks; the registry runs it on a thread of its own.
void escalateStop(RunTicket& ticket, std::chrono::milliseconds grace);

class RunRegistry {
 public:
  // Called with every ticket right after its SIGTERM, to end what ignores it.
  using Escalation = std::function<void(std::shared_ptr<RunTicket>)>;

  // By default a stopped process gets SIGKILL `kStopGrace` after SIGTERM.
  RunRegistry();
  explicit RunRegistry(Escalation escalation);

  // Registers a run whose process has started, replacing any entry the
  // project already has (the newer run wins; the older one stays live).
  // Once the registry is closed, the process is stopped at once instead and
  // the answer is false.
  bool add(const std::string& projectId, std::shared_ptr<RunTicket> ticket);
  // The run's process has ended: drops it from the live runs, and removes the
  // project's entry only if it is still `ticket`.
  void remove(const std::string& projectId, RunTicket& ticket);
  // Removes and returns the project's entry.
  std::shared_ptr<RunTicket> take(const std::string& projectId);
  [[nodiscard]] std::optional<std::uint32_t> pidOf(const std::string& projectId) const;
  [[nodiscard]] std::size_t size() const;
  // Runs whose process has not ended, registered or not.
  [[nodiscard]] std::size_t liveCount() const;

  // Stops the project's run: removes its entry, marks it stopped and sends
  // SIGTERM to its process group (SIGKILL follows when it does not end).
  // False when the project had no entry.
  bool stop(const std::string& projectId);

  // Quitting: no run may start any more, and every live run is stopped the
  // way `stop` stops one. Answers how many were stopped.
  std::size_t closeAndStopAll();
  // The last resort of a quit that cannot wait: SIGKILL to every live run.
  void killAll();
  // True once no run is live, false when `limit` passed first.
  bool waitAllEnded(std::chrono::milliseconds limit);

 private:
  void stopTicket(const std::shared_ptr<RunTicket>& ticket);

  Escalation m_escalation;
  mutable std::mutex m_mutex;
  std::condition_variable m_liveChanged;
  std::map<std::string, std::shared_ptr<RunTicket>> m_entries;
  std::set<std::shared_ptr<RunTicket>> m_live;
  bool m_closed = false;
};

// The host's one registry (CHILD_PIDS), alive for the whole process.
std::shared_ptr<RunRegistry> childPids();

}  // namespace vexlo::runner
