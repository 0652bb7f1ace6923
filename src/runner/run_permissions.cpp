/*
 * Turns a run's permission mode and tool list into extra Claude Code arguments, written into the
 * request, and opens an approval channel only for asking runs. An empty pointer means nothing will
 * ask.
 */
#include "runner/run_permissions.h"

#include "runner/tool_confinement.h"

namespace vexlo::runner {

using approval::PermissionMode;

Result<std::unique_ptr<approval::AskingRun>> preparePermissions(RunRequest& request,
                                                                approval::ApprovalService* approvals,
                                                                const core::EventSinkPtr& sink) {
  // Cleared first, so a request prepared twice does not keep the previous mode's arguments.
  request.permissionArgs.clear();
  if (!request.tools.empty()) {
    // A confined run has exactly its tools: the skip flag or a prompt tool
    // would hand back what the confinement takes away.
    if (request.permissionMode != PermissionMode::Default && request.permissionMode != PermissionMode::ReadOnly) {
      return makeError("a run confined to tools can only be read-only");
    }
    request.permissionArgs = confinedArgs(request.tools);
    return std::unique_ptr<approval::AskingRun>();
  }
  if (request.permissionMode == PermissionMode::ReadOnly) request.permissionArgs = approval::readOnlyArgs();
  // Read-only adds its restrictions and, like approve-all and default, needs no asking channel;
  // approve-all's flag is added by buildClaudeArgs.
  if (request.permissionMode != PermissionMode::Ask) return std::unique_ptr<approval::AskingRun>();
  if (approvals == nullptr) return makeError("asking for permission is not available");
  auto opened = approvals->openRun(request.projectId, sink);
  if (!opened) return Error{opened.error()};
  request.permissionArgs = (*opened)->claudeArgs();
  return std::move(*opened);
}

}  // namespace vexlo::runner
