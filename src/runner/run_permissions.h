#pragma once
// The permission mode of one run turned into what Claude Code is started
// with: nothing, the skip flag, the read-only restrictions, or, for an
// asking run, a run opened with the approval service whose config names our
// prompt tool. The asking run lives as long as the returned handle.

#include <memory>

#include "approval/approval_service.h"
#include "base/result.h"
#include "core/event_sink.h"
#include "runner/claude_command_line.h"

namespace vexlo::runner {

// Fills `request.permissionArgs`. An asking run without a service, or whose
// socket or config cannot be made, is an error: it must never run unasked.
Result<std::unique_ptr<approval::AskingRun>> preparePermissions(RunRequest& request,
                                                                approval::ApprovalService* approvals,
                                                                const core::EventSinkPtr& sink);

}  // namespace vexlo::runner
