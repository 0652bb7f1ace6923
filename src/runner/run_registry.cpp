#include "runner/run_registry.h"

#include <signal.h>

#include <thread>

namespace vexlo::runner {

namespace {

// SIGKILL's number on every POSIX system; not every C library names it
// (Windows' has no such signal, and a launcher there maps it to termination).
constexpr int kKillSignal = 9;

RunRegistry::Escalation escalateInBackground(std::chrono::milliseconds grace) {
  return [grace](std::shared_ptr<RunTicket> ticket) {
    std::thread([ticket = std::move(ticket), grace] { escalateStop(*ticket, grace); }).detach();
  };
}

}  // namespace

void RunTicket::markEnded() {
  {
    std::lock_guard lock(m_mutex);
    m_ended = true;
  }
  m_endedChanged.notify_all();
}

bool RunTicket::ended() const {
  std::lock_guard lock(m_mutex);
  return m_ended;
}

bool RunTicket::waitEnded(std::chrono::milliseconds limit) {
  std::unique_lock lock(m_mutex);
  return m_endedChanged.wait_for(lock, limit, [this] { return m_ended; });
}

void escalateStop(RunTicket& ticket, std::chrono::milliseconds grace) {
  if (ticket.waitEnded(grace)) return;
  // Through the handle: once the run has reaped its process the call does
  // nothing, so a reused id is never hit.
  ticket.process->signalGroup(kKillSignal);
}

RunRegistry::RunRegistry() : RunRegistry(escalateInBackground(kStopGrace)) {}

RunRegistry::RunRegistry(Escalation escalation) : m_escalation(std::move(escalation)) {}

bool RunRegistry::add(const std::string& projectId, std::shared_ptr<RunTicket> ticket) {
  {
    std::lock_guard lock(m_mutex);
    m_live.insert(ticket);
    if (!m_closed) {
      m_entries[projectId] = std::move(ticket);
      return true;
    }
  }
  // Started while the program quits: it must not outlive the quit.
  stopTicket(ticket);
  return false;
}

void RunRegistry::remove(const std::string& projectId, RunTicket& ticket) {
  ticket.markEnded();
  {
    std::lock_guard lock(m_mutex);
    auto it = m_entries.find(projectId);
    if (it != m_entries.end() && it->second.get() == &ticket) m_entries.erase(it);
    for (auto live = m_live.begin(); live != m_live.end(); ++live) {
      if (live->get() == &ticket) {
        m_live.erase(live);
        break;
      }
    }
  }
  m_liveChanged.notify_all();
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

std::size_t RunRegistry::liveCount() const {
  std::lock_guard lock(m_mutex);
  return m_live.size();
}

void RunRegistry::stopTicket(const std::shared_ptr<RunTicket>& ticket) {
  ticket->stopRequested = true;
  // Through the handle rather than kill(pid): once the run has reaped its
  // process the id may belong to an unrelated program, and the handle knows.
  ticket->process->signalGroup(SIGTERM);
  if (m_escalation) m_escalation(ticket);
}

bool RunRegistry::stop(const std::string& projectId) {
  auto ticket = take(projectId);
  if (!ticket) return false;
  stopTicket(ticket);
  return true;
}

std::size_t RunRegistry::closeAndStopAll() {
  std::vector<std::shared_ptr<RunTicket>> live;
  {
    std::lock_guard lock(m_mutex);
    m_closed = true;
    m_entries.clear();
    live.assign(m_live.begin(), m_live.end());
  }
  for (const auto& ticket : live) stopTicket(ticket);
  return live.size();
}

void RunRegistry::killAll() {
  std::vector<std::shared_ptr<RunTicket>> live;
  {
    std::lock_guard lock(m_mutex);
    live.assign(m_live.begin(), m_live.end());
  }
  for (const auto& ticket : live) {
    ticket->stopRequested = true;
    ticket->process->signalGroup(kKillSignal);
  }
}

bool RunRegistry::waitAllEnded(std::chrono::milliseconds limit) {
  std::unique_lock lock(m_mutex);
  return m_liveChanged.wait_for(lock, limit, [this] { return m_live.empty(); });
}

std::shared_ptr<RunRegistry> childPids() {
  // Never destroyed: background waiters may still deregister during exit.
  static auto* const CHILD_PIDS = new std::shared_ptr<RunRegistry>(std::make_shared<RunRegistry>());
  return *CHILD_PIDS;
}

}  // namespace vexlo::runner
