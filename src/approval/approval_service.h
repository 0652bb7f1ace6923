#pragma once
// The running program's end of the approval door: it listens on the private
// socket (from the first asking run on), turns each connection's request
// into a broker submission and writes the decision back, and prepares each
// asking run: its key, its MCP config file naming our helper, and the
// arguments that make Claude Code ask through it.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "approval/approval_broker.h"
#include "approval/local_socket.h"
#include "approval/mcp_protocol.h"

namespace vexlo::approval {

// Environment of the helper (never its arguments: those show in the process list).
inline constexpr const char* kSocketEnv = "VEXLO_APPROVAL_SOCKET";
inline constexpr const char* kRunEnv = "VEXLO_APPROVAL_RUN";
inline constexpr const char* kSecretEnv = "VEXLO_APPROVAL_SECRET";
// The helper's subcommand of `vexlo`.
inline constexpr const char* kHelperCommand = "mcp-approve";

// One asking run; closing it (destruction) denies what still waits, refuses
// later requests with its key and removes its config file.
class AskingRun {
 public:
  AskingRun(std::shared_ptr<ApprovalBroker> broker, RunKey key, std::filesystem::path configPath,
            std::string promptTool);
  ~AskingRun();
  AskingRun(const AskingRun&) = delete;
  AskingRun& operator=(const AskingRun&) = delete;

  // The arguments for Claude Code: the config and the prompt tool.
  [[nodiscard]] std::vector<std::string> claudeArgs() const;
  [[nodiscard]] const RunKey& key() const { return m_key; }
  [[nodiscard]] const std::filesystem::path& configPath() const { return m_configPath; }
  // Where the run's stop shows (the run registry's flag).
  void watchStop(std::function<bool()> stopped);

 private:
  std::shared_ptr<ApprovalBroker> m_broker;
  RunKey m_key;
  std::filesystem::path m_configPath;
  std::string m_promptTool;
};

// The MCP config of one asking run: a stdio server that is `helperProgram
// mcp-approve`, with the socket and the key in its environment.
Json mcpConfigFor(const std::string& serverName, const std::string& helperProgram, const std::string& socketPath,
                  const RunKey& key);

class ApprovalService {
 public:
  ApprovalService(std::shared_ptr<LocalSockets> sockets, std::shared_ptr<ApprovalBroker> broker,
                  std::string helperProgram);
  ~ApprovalService();
  ApprovalService(const ApprovalService&) = delete;
  ApprovalService& operator=(const ApprovalService&) = delete;

  // Opens an asking run for `projectId` whose events go to `sink`; starts
  // listening on first use. Errors when the socket or the config cannot be made.
  Result<std::unique_ptr<AskingRun>> openRun(const std::string& projectId, core::EventSinkPtr sink);

  [[nodiscard]] ApprovalBroker& broker() { return *m_broker; }
  [[nodiscard]] std::shared_ptr<ApprovalBroker> sharedBroker() const { return m_broker; }

  // One connection from a helper: its request, then the decision. Public for
  // the tests that drive it without a socket.
  void handleConnection(std::unique_ptr<LocalConnection> connection);

 private:
  Status ensureListening();
  void tick();

  std::shared_ptr<LocalSockets> m_sockets;
  std::shared_ptr<ApprovalBroker> m_broker;
  std::string m_helperProgram;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_stopping = false;
  std::unique_ptr<LocalListener> m_listener;
  std::thread m_ticker;
};

}  // namespace vexlo::approval
