/*
 * Registers the page's answer_permission command, which builds a PermissionAnswer from its
 * arguments and hands it to the shared broker.
 */
#include "approval/approval_commands.h"

namespace vexlo::approval {

using core::ArgType;

void registerCommands(core::CommandTable& table, const std::shared_ptr<ApprovalBroker>& broker) {
  table.add({"answer_permission",
             {{"projectId", ArgType::String, true},
              {"requestId", ArgType::String, true},
              {"behavior", ArgType::String, true},
              {"message", ArgType::String, false},
              {"allowToolForRun", ArgType::Boolean, false}},
             core::CommandKind::Async,
             [broker](const core::CallArgs& args) -> Result<Json> {
               const std::string behavior = args.string("behavior");
               // Only the exact strings allow and deny pass; anything else is an error and leaves
               // the request waiting.
               if (behavior != "allow" && behavior != "deny") return makeError("Invalid behavior: " + behavior);
               PermissionAnswer answer;
               answer.projectId = args.string("projectId");
               answer.requestId = args.string("requestId");
               answer.allow = behavior == "allow";
               // A missing message becomes empty, which the broker replaces on deny; a missing
               // allowToolForRun means false.
               answer.message = args.optString("message").value_or("");
               answer.allowToolForRun = args.optBool("allowToolForRun").value_or(false);
               // Broker errors, such as kNoSuchRequest for a request already decided, go back to
               // the page; success returns true.
               if (auto done = broker->answer(answer); !done) return Error{done.error()};
               return Json(true);
             }});
}

}  // namespace vexlo::approval
