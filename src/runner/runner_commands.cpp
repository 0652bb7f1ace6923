/*
 * Adds the runner's four commands to the host's table: starting a run, stopping one, listing runs
 * an earlier instance left behind, and finding the installed Claude Code. Each handler captures
 * copies of the shared services it needs, so they stay valid after registerCommands returns.
 */
#include "runner/runner_commands.h"

#include "runner/tool_confinement.h"

namespace vexlo::runner {

using core::ArgType;
using core::CommandKind;

void registerCommands(core::CommandTable& table, const Services& services) {
  const auto runner = services.runner;
  const auto approvals = services.approvals;
  // Without a given source, each call builds the host environment from the process environment
  // read at that moment.
  const auto environment = services.environment ? services.environment : [] {
    const auto env = base::processEnv();
    return HostEnvironment::from(env, base::homeFromEnv(env));
  };
  table.add({"run_claude",
             {{"onEvent", ArgType::Channel, true},
              {"workDir", ArgType::String, true},
              {"prompt", ArgType::String, true},
              {"projectId", ArgType::String, true},
              {"model", ArgType::String, false},
              {"maxTurns", ArgType::UInt32, false},
              {"systemPrompt", ArgType::String, false},
              {"permissionMode", ArgType::Any, false},
              {"sessionId", ArgType::String, false},
              {"apiKey", ArgType::String, false},
              {"tools", ArgType::Any, false},
              {"scratchFolder", ArgType::Boolean, false}},
             CommandKind::Async,
             [runner](const core::CallArgs& args) -> Result<Json> {
               RunRequest request;
               request.workDir = args.string("workDir");
               request.prompt = args.string("prompt");
               request.projectId = args.string("projectId");
               request.model = args.optString("model").value_or("");
               // Absent optional arguments become 0 or an empty string, so the request holds no
               // unset values.
               request.maxTurns = args.optUInt32("maxTurns").value_or(0);
               request.systemPrompt = args.optString("systemPrompt").value_or("");
               // An absent permissionMode reaches the parser as null; a refused mode, or a refused
               // tool list below, ends the call with its error before any run starts.
               auto mode = approval::parsePermissionMode(args.has("permissionMode") ? args.raw("permissionMode")
                                                                                    : Json(nullptr));
               if (!mode) return Error{mode.error()};
               request.permissionMode = *mode;
               request.sessionId = args.optString("sessionId").value_or("");
               request.apiKey = args.optString("apiKey").value_or("");
               if (args.has("tools")) {
                 auto tools = parseToolConfinement(args.raw("tools"));
                 if (!tools) return Error{tools.error()};
                 request.tools = std::move(*tools);
               }
               request.scratchFolder = args.optBool("scratchFolder").value_or(false);
               auto result = runner->run(request, args.channel("onEvent"));
               if (!result) return Error{result.error()};
               return Json(std::move(*result));
             }});
  table.add({"stop_claude",
             {{"projectId", ArgType::String, true}},
             CommandKind::Async,
             [runner, approvals](const core::CallArgs& args) -> Result<Json> {
               // stop takes the project's entry out, so a second stop_claude for the same project
               // answers false.
               const bool stopped = runner->registry().stop(args.string("projectId"));
               // What the stopped run waits for is denied now, not at the next tick.
               if (stopped && approvals) approvals->broker().expireDue();
               // True means a registered run was signalled, not that its process has already
               // ended.
               return Json(stopped);
             }});
  // Runs an earlier instance left behind, stopped at this start: the page
  // asks once and logs each in its project.
  table.add({"leftover_runs",
             {},
             CommandKind::Async,
             [leftovers = services.leftovers](const core::CallArgs&) -> Result<Json> {
               Json list = Json::array();
               // Without a sweep the answer is an empty list, not an error.
               if (!leftovers) return list;
               // take gets kStopGrace plus 2 s (5 s with the 3 s grace), and the duration
               // registered with the command, kStopGrace plus 5 s, stays 3 s above it.
               for (const auto& run : leftovers->take(kStopGrace + std::chrono::seconds(2))) {
                 list.push_back(Json{{"projectId", run.projectId}, {"pid", run.pid}});
               }
               return list;
             },
             kStopGrace + std::chrono::seconds(5)});
  table.add({"check_claude",
             {},
             CommandKind::Async,
             [environment](const core::CallArgs&) -> Result<Json> {
               // Both members are always present: path is null when nothing was found.
               auto found = findInstalledClaude(environment());
               return Json{{"installed", found.has_value()}, {"path", found ? Json(*found) : Json(nullptr)}};
             },
             std::chrono::seconds(30)});
}

}  // namespace vexlo::runner
