/*
 * Runs the approval MCP server over standard input and output, forwarding each tool call to an
 * approval client built from the process environment and writing each reply line with a flush.
 */
#include "invoke/mcp_approve_cli.h"

#include <iostream>

#include "approval/approval_client.h"
#include "approval/mcp_approve_server.h"
#include "base/env.h"
#include "platform/platform.h"

namespace vexlo::invoke {

int runMcpApprove() {
  const auto env = base::processEnv();
  const auto client = approval::ApprovalClient::fromEnv(env, platform::makeLocalSockets(env));
  // Without those settings the server still runs and answers every call with a denial.
  if (!client) std::cerr << "[Approval] started without a run's settings: every request is denied\n";
  approval::serveMcpApprove(
      std::cin, [](const std::string& line) { std::cout << line << '\n'
                                                        << std::flush; },
      [&client](const approval::ToolCall& call) {
        return client ? client->ask(call)
                      : approval::Decision::deny("vexlo mcp-approve was started without its run's settings");
      });
  return 0;
}

}  // namespace vexlo::invoke
