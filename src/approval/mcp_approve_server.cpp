/*
 * Reads JSON-RPC lines from `in`, writes any immediate answer, and runs each forwarded tool call
 * on a thread of its own that writes its decision when it arrives. One mutex keeps every write a
 * whole line and guards the count of calls in flight. The function returns only after every thread
 * it started has been joined.
 */
#include "approval/mcp_approve_server.h"

#include <mutex>
#include <thread>
#include <vector>

#include "approval/mcp_protocol.h"

namespace vexlo::approval {

void serveMcpApprove(std::istream& in, const LineWriter& write, const Forwarder& forward) {
  std::mutex mutex;
  std::size_t running = 0;
  std::vector<std::thread> threads;
  auto writeLine = [&](const std::string& line) {
    std::lock_guard lock(mutex);
    write(line);
  };

  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    McpStep step = handleMcpLine(line);
    if (step.response) writeLine(*step.response);
    if (!step.forward) continue;
    {
      std::unique_lock lock(mutex);
      if (running >= kMaxCallsAtOnce) {
        // This calls `write` rather than `writeLine` because the mutex is already held here, and
        // `writeLine` would lock it a second time.
        write(toolCallResponse(step.forward->id, Decision::deny("Too many permission requests at once")));
        continue;
      }
      ++running;
    }
    threads.emplace_back([&, call = std::move(*step.forward)] {
      const Decision decision = forward(call.call);
      writeLine(toolCallResponse(call.id, decision));
      std::lock_guard lock(mutex);
      --running;
    });
  }
  for (auto& t : threads) t.join();
}

}  // namespace vexlo::approval
