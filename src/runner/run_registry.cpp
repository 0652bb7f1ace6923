#include "runner/run_registry.h"

#include <signal.h>

namespace vexlo::runner {

void RunRegistry::add(const std::string& projectId, std::shared_ptr<RunTicket> ticket) {
  std::lock_guard lock(m_mutex);
  m_entries[projectId] = std::move(ticket);
}

void RunRegistry::remove(const std::string& projectId, const RunTicket& ticket) {
  std::lock_guard lock(m_mutex);
  auto it = m_entries.find(projectId);
  if (it != m_entries.end() && it->second.get() == &ticket) m_entries.erase(it);
}

std::shared_ptr<RunTicket> RunRegistry::take(const std::string& projectId) {
  std::lock_guard lock(m_mutex);
  auto it = m_entries.find(projectId);
  if (it == m_entries.end()) return nullptr;
  auto ticket = std::move(it->second);
  m_entries.erase(it);
  return ticket;
}

std::optional<std::uint32_t> RunRegistry::pidOf(const std::string& projectId) const {
  std::lock_guard lock(m_mutex);
  auto it = m_entries.find(projectId);
  if (it == m_entries.end()) return std::nullopt;
  return it->second->pid;
}

std::size_t RunRegistry::size() const {
  std::lock_guard lock(m_mutex);
  return m_entries.size();
}

bool RunRegistry::stop(const std::string& projectId) {
  auto ticket = take(projectId);
  if (!ticket) return false;
  ticket->stopRequested = true;
  // Through the handle rather than kill(pid): once the run has reaped its
  // process the id may belong to an unrelated program, and the handle knows.
  ticket->process->signal(SIGTERM);
  return true;
}

std::shared_ptr<RunRegistry> childPids() {
  // Never destroyed: background waiters may still deregister during exit.
  static auto* const CHILD_PIDS = new std::shared_ptr<RunRegistry>(std::make_shared<RunRegistry>());
  return *CHILD_PIDS;
}

}  // namespace vexlo::runner
