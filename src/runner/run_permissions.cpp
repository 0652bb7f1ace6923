#include "runner/run_permissions.h"

namespace vexlo::runner {

using approval::PermissionMode;

Result<std::unique_ptr<approval::AskingRun>> preparePermissions(RunRequest& request,
                                                                approval::ApprovalService* approvals,
                                                                const core::EventSinkPtr& sink) {
  request.permissionArgs.clear();
  if (request.permissionMode == PermissionMode::ReadOnly) request.permissionArgs = approval::readOnlyArgs();
  if (request.permissionMode != PermissionMode::Ask) return std::unique_ptr<approval::AskingRun>();
  if (approvals == nullptr) return makeError("asking for permission is not available");
  auto opened = approvals->openRun(request.projectId, sink);
  if (!opened) return Error{opened.error()};
  request.permissionArgs = (*opened)->claudeArgs();
  return std::move(*opened);
}

}  // namespace vexlo::runner
