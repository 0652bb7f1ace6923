/*
 * Keeps the open runs and the requests waiting for the user, both keyed by random ids and guarded
 * by one mutex. submit either decides at once (for a stopped run, or a tool already allowed for
 * the run) or files a Pending with a deadline and announces it on the run's sink. answer,
 * expireDue and closeRun take waiting requests out through resolveLocked, which sends the resolved
 * event. Their decision callbacks are collected while locked and run only after the lock is
 * released.
 */
#include "approval/approval_broker.h"

#include <vector>

#include "approval/request_summary.h"
#include "approval/secrets.h"

namespace vexlo::approval {

namespace {

const char* reasonName(int reason) {
  // The order follows Reason's enumerators, which are cast to int to index this table: Timeout is
  // 1 and gives "timeout".
  static constexpr const char* kNames[] = {"answered", "timeout", "stopped", "allowed_for_run"};
  return kNames[reason];
}

}  // namespace

ApprovalBroker::ApprovalBroker(std::shared_ptr<const Clock> clock, std::chrono::milliseconds limit)
    : m_clock(std::move(clock)), m_limit(limit) {}

RunKey ApprovalBroker::openRun(const std::string& projectId, core::EventSinkPtr sink) {
  RunKey key{randomHex(16), randomHex(32)};
  std::lock_guard lock(m_mutex);
  m_runs[key.runId] = Run{projectId, key.secret, std::move(sink), {}, {}, {}};
  return key;
}

void ApprovalBroker::setStopProbe(const std::string& runId, std::function<bool()> stopped) {
  std::lock_guard lock(m_mutex);
  auto it = m_runs.find(runId);
  if (it != m_runs.end()) it->second.stopped = std::move(stopped);
}

ApprovalBroker::Resolved ApprovalBroker::resolveLocked(std::map<std::string, Pending>::iterator it, Decision decision,
                                                       Reason reason) {
  // The Pending is moved out and the id copied before erase, because erase invalidates the
  // iterator and both values are needed afterwards.
  Pending pending = std::move(it->second);
  const std::string requestId = it->first;
  m_pending.erase(it);
  auto run = m_runs.find(pending.runId);
  // A request whose run is gone, or has no sink, is still resolved; only the event is skipped.
  if (run != m_runs.end() && run->second.sink) {
    run->second.sink->send(Json{{"type", "permission_resolved"},
                                {"requestId", requestId},
                                {"behavior", decision.allow ? "allow" : "deny"},
                                {"reason", reasonName(static_cast<int>(reason))}});
  }
  return Resolved{std::move(pending.done), std::move(decision)};
}

void ApprovalBroker::denyRunLocked(const std::string& runId, std::vector<Resolved>& out) {
  for (auto it = m_pending.begin(); it != m_pending.end();) {
    // next is taken before resolveLocked erases the current entry; erasing from a std::map leaves
    // other iterators valid, so the walk continues.
    auto next = std::next(it);
    if (it->second.runId == runId) out.push_back(resolveLocked(it, Decision::deny(kStoppedMessage), Reason::Stopped));
    it = next;
  }
}

void ApprovalBroker::closeRun(const std::string& runId) {
  std::vector<Resolved> resolved;
  {
    std::lock_guard lock(m_mutex);
    denyRunLocked(runId, resolved);
    m_runs.erase(runId);
  }
  // Callbacks write to sockets and run outside the lock; a callback that re-entered the broker
  // under the non-recursive mutex would deadlock.
  for (auto& r : resolved) r.done(r.decision);
}

Status ApprovalBroker::submit(const ApprovalRequest& request, DecisionCallback done) {
  std::unique_lock lock(m_mutex);
  auto run = m_runs.find(request.runId);
  // The same refusal for an unknown run and a wrong secret: the answer says
  // nothing about which runs exist.
  if (run == m_runs.end() || !constantTimeEqual(run->second.secret, request.secret)) {
    return makeError("Refused: not a run of this program");
  }
  Run& r = run->second;
  // The nonce is recorded before the other checks, so a repeat is refused even when the first
  // request was decided at once or refused as too many.
  if (!r.nonces.insert(request.nonce).second) return makeError("Refused: this request was sent before");
  if (r.stopped && r.stopped()) {
    lock.unlock();
    done(Decision::deny(kStoppedMessage));
    return okStatus();
  }
  const std::string summary = summarizeToolInput(request.call.toolName, request.call.input);
  // No Pending is filed for a tool allowed for the run. The event's fresh request id therefore
  // matches nothing a later answer could name.
  if (r.allowedTools.count(request.call.toolName) != 0) {
    if (r.sink) {
      r.sink->send(Json{{"type", "permission_resolved"},
                        {"requestId", randomUuid()},
                        {"behavior", "allow"},
                        {"reason", reasonName(static_cast<int>(Reason::AllowedForRun))},
                        {"toolName", request.call.toolName},
                        {"summary", summary}});
    }
    lock.unlock();
    done(Decision::allowWith(request.call.input));
    return okStatus();
  }
  std::size_t waiting = 0;
  // Counts this run's entries across all pending requests: with kMaxPendingPerRun at 16, a run's
  // 17th waiting request is refused while other runs are unaffected.
  for (const auto& [id, p] : m_pending) waiting += p.runId == request.runId ? 1 : 0;
  if (waiting >= kMaxPendingPerRun) return makeError("Refused: too many requests are waiting");

  const std::string requestId = randomUuid();
  m_pending[requestId] =
      Pending{request.runId, request.call.toolName, request.call.input, m_clock->now() + m_limit, std::move(done)};
  if (r.sink) {
    r.sink->send(Json{{"type", "permission_request"},
                      {"requestId", requestId},
                      {"toolName", request.call.toolName},
                      {"input", request.call.input},
                      {"toolUseId", request.call.toolUseId},
                      {"summary", summary},
                      {"timeoutMs", m_limit.count()}});
  }
  return okStatus();
}

Status ApprovalBroker::answer(const PermissionAnswer& answer) {
  Resolved resolved;
  {
    std::lock_guard lock(m_mutex);
    auto it = m_pending.find(answer.requestId);
    if (it == m_pending.end()) return makeError(kNoSuchRequest);
    auto run = m_runs.find(it->second.runId);
    if (run == m_runs.end() || run->second.projectId != answer.projectId) return makeError(kNoSuchRequest);
    // Only an allow records the tool name; later submits of that tool in this run then skip
    // asking.
    if (answer.allow && answer.allowToolForRun) run->second.allowedTools.insert(it->second.toolName);
    Decision decision = answer.allow
                            ? Decision::allowWith(it->second.input)
                            : Decision::deny(answer.message.empty() ? std::string(kDeniedMessage) : answer.message);
    resolved = resolveLocked(it, std::move(decision), Reason::Answered);
  }
  resolved.done(resolved.decision);
  return okStatus();
}

void ApprovalBroker::expireDue() {
  std::vector<Resolved> resolved;
  {
    std::lock_guard lock(m_mutex);
    for (const auto& [runId, run] : m_runs) {
      // Stopped runs are drained first, so their requests get the stop reason even when their
      // deadline has also passed.
      if (run.stopped && run.stopped()) denyRunLocked(runId, resolved);
    }
    const auto now = m_clock->now();
    for (auto it = m_pending.begin(); it != m_pending.end();) {
      auto next = std::next(it);
      // A deadline equal to now already counts as due.
      if (it->second.deadline <= now) {
        resolved.push_back(resolveLocked(it, Decision::deny(kTimeoutMessage), Reason::Timeout));
      }
      it = next;
    }
  }
  for (auto& r : resolved) r.done(r.decision);
}

std::size_t ApprovalBroker::pendingCount() const {
  std::lock_guard lock(m_mutex);
  return m_pending.size();
}

}  // namespace vexlo::approval
