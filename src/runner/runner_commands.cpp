#include "runner/runner_commands.h"

namespace vexlo::runner {

using core::ArgType;
using core::CommandKind;

void registerCommands(core::CommandTable& table, core::AppContext& /*context*/) {
  table.add({"run_claude",
             {{"onEvent", ArgType::Channel, true},
              {"workDir", ArgType::String, true},
              {"prompt", ArgType::String, true},
              {"projectId", ArgType::String, true},
              {"model", ArgType::String, false},
              {"maxTurns", ArgType::UInt32, false},
              {"systemPrompt", ArgType::String, false},
              {"permissionMode", ArgType::Boolean, false},
              {"sessionId", ArgType::String, false},
              {"apiKey", ArgType::String, false}},
             CommandKind::Async,
             core::notImplemented("run_claude")});
  table.add(
      {"stop_claude", {{"projectId", ArgType::String, true}}, CommandKind::Async, core::notImplemented("stop_claude")});
  table.add({"check_claude", {}, CommandKind::Async, core::notImplemented("check_claude")});
}

}  // namespace vexlo::runner
