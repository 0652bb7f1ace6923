#pragma once
// The full table of host commands, assembled from every subsystem.

#include "core/app_context.h"
#include "core/command_table.h"

namespace vexlo::core {

CommandTable buildCommandTable(AppContext& context);

}  // namespace vexlo::core
