/*
 * Runs the program's side of asking. The first openRun starts listening on the local socket and
 * starts a ticker thread that calls expireDue each second until destruction. Each openRun
 * registers a run with the broker and writes an owner-only config file that points a helper at the
 * socket with the run's key; the returned AskingRun undoes both when destroyed. Each incoming
 * connection reads one request line, submits it, and writes the decision back on the same
 * connection when the broker calls back.
 */
#include "approval/approval_service.h"

#include <chrono>

#include "approval/permission_mode.h"
#include "base/atomic_file.h"

namespace vexlo::approval {

namespace {

// How long a helper has to send its request once connected.
constexpr std::chrono::seconds kRequestReadLimit{10};
// How often waiting requests are checked against the time limit and stops.
constexpr std::chrono::seconds kTickInterval{1};

}  // namespace

AskingRun::AskingRun(std::shared_ptr<ApprovalBroker> broker, RunKey key, std::filesystem::path configPath,
                     std::string promptTool)
    : m_broker(std::move(broker)),
      m_key(std::move(key)),
      m_configPath(std::move(configPath)),
      m_promptTool(std::move(promptTool)) {}

AskingRun::~AskingRun() {
  // Closing the run first denies its still-waiting requests with the stop message, and only then
  // is the file removed.
  m_broker->closeRun(m_key.runId);
  std::error_code ec;
  // The error_code overload never throws, so a removal failure is ignored inside the destructor.
  std::filesystem::remove(m_configPath, ec);
}

std::vector<std::string> AskingRun::claudeArgs() const { return askArgs(m_configPath.string(), m_promptTool); }

void AskingRun::watchStop(std::function<bool()> stopped) { m_broker->setStopProbe(m_key.runId, std::move(stopped)); }

Json mcpConfigFor(const std::string& serverName, const std::string& helperProgram, const std::string& socketPath,
                  const RunKey& key) {
  return Json{{"mcpServers",
               {{serverName,
                 {{"type", "stdio"},
                  {"command", helperProgram},
                  {"args", Json::array({kHelperCommand})},
                  {"env", {{kSocketEnv, socketPath}, {kRunEnv, key.runId}, {kSecretEnv, key.secret}}}}}}}};
}

ApprovalService::ApprovalService(std::shared_ptr<LocalSockets> sockets, std::shared_ptr<ApprovalBroker> broker,
                                 std::string helperProgram)
    : m_sockets(std::move(sockets)), m_broker(std::move(broker)), m_helperProgram(std::move(helperProgram)) {}

ApprovalService::~ApprovalService() {
  {
    std::lock_guard lock(m_mutex);
    // Set under the mutex so that the ticker's wait predicate cannot miss it between its check and
    // its sleep.
    m_stopping = true;
  }
  m_wake.notify_all();
  if (m_ticker.joinable()) m_ticker.join();
  m_listener.reset();
}

Status ApprovalService::ensureListening() {
  std::lock_guard lock(m_mutex);
  // Later calls find the listener and return at once, so only one ticker thread is ever started.
  if (m_listener) return okStatus();
  if (!m_sockets) return makeError("asking for permission is not available on this system");
  // The handler may outlive a failed start, never the service: the listener
  // is destroyed (and its threads end) before the service is.
  auto listener = m_sockets->listen([this](std::unique_ptr<LocalConnection> c) { handleConnection(std::move(c)); });
  if (!listener) return Error{listener.error()};
  m_listener = std::move(*listener);
  m_ticker = std::thread([this] { tick(); });
  return okStatus();
}

void ApprovalService::tick() {
  std::unique_lock lock(m_mutex);
  // wait_for returns true only once m_stopping is set, which ends the loop; a timeout returns
  // false and runs one sweep.
  while (!m_wake.wait_for(lock, kTickInterval, [this] { return m_stopping; })) {
    // Unlocked around expireDue, which takes the broker's own lock, so the destructor can set
    // m_stopping meanwhile.
    lock.unlock();
    m_broker->expireDue();
    lock.lock();
  }
}

Result<std::unique_ptr<AskingRun>> ApprovalService::openRun(const std::string& projectId, core::EventSinkPtr sink) {
  if (auto listening = ensureListening(); !listening) return Error{listening.error()};
  RunKey key = m_broker->openRun(projectId, std::move(sink));
  // A name no repository's own MCP config can predict, so none can stand in
  // for our tool.
  const std::string serverName = "vexlo" + key.runId.substr(0, 12);
  const auto configPath = m_listener->folder() / ("run-" + key.runId + ".json");
  // The AskingRun exists before the file is written, so if writing fails, its destruction closes
  // the broker run and removes the path.
  auto run = std::make_unique<AskingRun>(m_broker, key, configPath, "mcp__" + serverName + "__" + kToolName);
  const Json config = mcpConfigFor(serverName, m_helperProgram, m_listener->socketPath(), key);
  AtomicWriteOptions options;
  // Owner read and write only, because the file holds the run's secret.
  options.mode = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
  if (auto written = writeFileAtomically(configPath, config.dump(2) + "\n", options); !written) {
    return makeError("cannot write the permission settings: " + written.error());
  }
  return run;
}

void ApprovalService::handleConnection(std::unique_ptr<LocalConnection> connection) {
  auto line = connection->readLine(kMaxRecordBytes, kRequestReadLimit);
  // A connection that sends no line within 10 seconds, or whose line does not decode, is dropped
  // without any reply.
  if (!line) return;
  auto request = decodeRequest(*line);
  if (!request) return;
  // Made shared so the callback, which answer or expireDue may call after this returns, keeps the
  // connection open until it writes.
  std::shared_ptr<LocalConnection> shared(std::move(connection));
  const std::string nonce = request->nonce;
  auto submitted = m_broker->submit(
      *request, [shared, nonce](const Decision& decision) { (void)shared->writeLine(encodeAnswer(nonce, decision)); });
  // A refused submission never calls the callback, so the refusal is written here as a denial
  // carrying the error text.
  if (!submitted) (void)shared->writeLine(encodeAnswer(nonce, Decision::deny(submitted.error())));
}

}  // namespace vexlo::approval
