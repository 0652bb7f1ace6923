#pragma once
// The helper's way to the desktop: one connection per request over the
// private socket, with the run's key from the helper's environment. Any
// failure on the way (no desktop, a refused key, an answer that is not for
// this request) becomes a denial that says why: a tool never runs because
// asking failed.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "approval/approval_record.h"
#include "approval/local_socket.h"
#include "base/env.h"

namespace vexlo::approval {

// Longer than the desktop's own time limit, which answers first.
inline constexpr std::chrono::minutes kHelperWaitLimit{15};

class ApprovalClient {
 public:
  // The key from VEXLO_APPROVAL_SOCKET, _RUN and _SECRET; nullopt when one is missing.
  static std::optional<ApprovalClient> fromEnv(const base::EnvLookup& env, std::shared_ptr<LocalSockets> sockets);
  ApprovalClient(std::shared_ptr<LocalSockets> sockets, std::string socketPath, std::string runId, std::string secret);

  [[nodiscard]] Decision ask(const ToolCall& call) const;

 private:
  std::shared_ptr<LocalSockets> m_sockets;
  std::string m_socketPath;
  std::string m_runId;
  std::string m_secret;
};

}  // namespace vexlo::approval
