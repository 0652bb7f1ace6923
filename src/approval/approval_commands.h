#pragma once
// The page's side of asking: `answer_permission` decides a waiting request.

#include <memory>

#include "approval/approval_broker.h"
#include "core/command_table.h"

namespace vexlo::approval {

void registerCommands(core::CommandTable& table, const std::shared_ptr<ApprovalBroker>& broker);

}  // namespace vexlo::approval
