#include "core/commands.h"

#include "power/power_commands.h"
#include "provisioning/provisioning_commands.h"
#include "runner/runner_commands.h"
#include "system/system_commands.h"

namespace vexlo::core {

CommandTable buildCommandTable(AppContext& context) {
  CommandTable table;
  runner::registerCommands(table, context);
  provisioning::registerCommands(table, context);
  system::registerCommands(table, context);
  power::registerCommands(table, context);
  return table;
}

}  // namespace vexlo::core
