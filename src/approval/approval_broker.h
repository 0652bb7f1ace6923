#pragma once
// The desktop's side of "ask before a tool runs". Each asking run is opened
// here and gets an id and a secret; the helper that Claude Code starts
// submits requests with them; each request becomes a `permission_request`
// event on the run's channel and waits for the first of: an answer from the
// page (`answer_permission`), the time limit, or the run's stop. Whichever
// comes first decides; every later answer finds no request.
//
// Thread-safe. Events are sent under the broker's lock, so a request's
// `permission_request` always precedes its `permission_resolved`; decision
// callbacks (socket writes) run after the lock is released.

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "approval/approval_record.h"
#include "approval/clock.h"
#include "base/result.h"
#include "core/event_sink.h"

namespace vexlo::approval {

inline constexpr std::chrono::milliseconds kAnswerTimeLimit = std::chrono::minutes(10);
inline constexpr const char* kTimeoutMessage = "No answer within 10 minutes";
inline constexpr const char* kStoppedMessage = "The run was stopped while this tool waited for permission";
inline constexpr const char* kDeniedMessage = "The user denied this tool use";
inline constexpr const char* kNoSuchRequest = "No such permission request";
// Requests one run may have waiting at once; more are refused.
inline constexpr std::size_t kMaxPendingPerRun = 16;

struct RunKey {
  std::string runId;
  std::string secret;
};

struct PermissionAnswer {
  std::string projectId;
  std::string requestId;
  bool allow = false;
  std::string message;  // deny: what Claude is told; empty gives kDeniedMessage
  bool allowToolForRun = false;
};

class ApprovalBroker {
 public:
  using DecisionCallback = std::function<void(const Decision&)>;

  explicit ApprovalBroker(std::shared_ptr<const Clock> clock, std::chrono::milliseconds limit = kAnswerTimeLimit);

  // A run that may ask; its events go to `sink`.
  RunKey openRun(const std::string& projectId, core::EventSinkPtr sink);
  // How the broker learns that a run was stopped (read by expireDue).
  void setStopProbe(const std::string& runId, std::function<bool()> stopped);
  // Denies what the run still waits for ("stopped") and forgets it: later
  // requests with its key are refused.
  void closeRun(const std::string& runId);

  // A request from the helper. Refused (an error, `done` never called) when
  // the key is not an open run's, the nonce was used before, or the run has
  // too many waiting. Otherwise `done` is called exactly once, possibly
  // before this returns (a tool allowed for the run, a stopped run).
  Status submit(const ApprovalRequest& request, DecisionCallback done);

  // The user's answer. Error kNoSuchRequest when the request is unknown,
  // already decided, or not of `projectId`'s run.
  Status answer(const PermissionAnswer& answer);

  // Denies the requests past their time limit and those of stopped runs.
  void expireDue();

  [[nodiscard]] std::size_t pendingCount() const;

 private:
  struct Run {
    std::string projectId;
    std::string secret;
    core::EventSinkPtr sink;
    std::set<std::string> allowedTools;
    std::set<std::string> nonces;
    std::function<bool()> stopped;
  };
  struct Pending {
    std::string runId;
    std::string toolName;
    Json input;
    Clock::TimePoint deadline;
    DecisionCallback done;
  };
  enum class Reason { Answered, Timeout, Stopped, AllowedForRun };
  struct Resolved {
    DecisionCallback done;
    Decision decision;
  };

  // Removes the request and sends its `permission_resolved`; the caller runs
  // the callback after unlocking.
  Resolved resolveLocked(std::map<std::string, Pending>::iterator it, Decision decision, Reason reason);
  void denyRunLocked(const std::string& runId, std::vector<Resolved>& out);

  std::shared_ptr<const Clock> m_clock;
  std::chrono::milliseconds m_limit;
  mutable std::mutex m_mutex;
  std::map<std::string, Run> m_runs;
  std::map<std::string, Pending> m_pending;
};

}  // namespace vexlo::approval
