#pragma once
// `vexlo mcp-approve`: the stdio MCP server that Claude Code starts for an
// asking run. It serves one tool, `approve`, and forwards each call to the
// running program over the private socket named in its environment.

namespace vexlo::invoke {

// Serves standard input and output until Claude Code closes them. Returns
// the process exit status.
int runMcpApprove();

}  // namespace vexlo::invoke
