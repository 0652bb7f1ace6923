/*
 * Asks the running program for one decision per tool call, over a fresh socket connection, using
 * the run id and secret that fromEnv read from the environment. Each failed step returns a denial
 * naming that step instead of an error.
 */
#include "approval/approval_client.h"

#include "approval/approval_service.h"
#include "approval/secrets.h"

namespace vexlo::approval {

std::optional<ApprovalClient> ApprovalClient::fromEnv(const base::EnvLookup& env,
                                                      std::shared_ptr<LocalSockets> sockets) {
  auto socket = env(kSocketEnv);
  auto run = env(kRunEnv);
  auto secret = env(kSecretEnv);
  // A variable that is set but empty counts as missing.
  if (!socket || !run || !secret || socket->empty() || run->empty() || secret->empty()) return std::nullopt;
  return ApprovalClient(std::move(sockets), *socket, *run, *secret);
}

ApprovalClient::ApprovalClient(std::shared_ptr<LocalSockets> sockets, std::string socketPath, std::string runId,
                               std::string secret)
    : m_sockets(std::move(sockets)),
      m_socketPath(std::move(socketPath)),
      m_runId(std::move(runId)),
      m_secret(std::move(secret)) {}

Decision ApprovalClient::ask(const ToolCall& call) const {
  if (!m_sockets) return Decision::deny("vexlo cannot ask for permission on this system");
  auto connection = m_sockets->connect(m_socketPath);
  if (!connection) return Decision::deny("vexlo could not be asked for permission: " + connection.error());
  // A fresh nonce for each call; decodeAnswer refuses any answer line that does not carry it back.
  const std::string nonce = randomHex(16);
  if (auto sent = (*connection)->writeLine(encodeRequest({m_runId, m_secret, nonce, call})); !sent) {
    return Decision::deny("vexlo could not be asked for permission: " + sent.error());
  }
  // The answer line is capped at kMaxRecordBytes, like the request the program reads.
  auto line = (*connection)->readLine(kMaxRecordBytes, kHelperWaitLimit);
  if (!line) return Decision::deny("vexlo gave no answer: " + line.error());
  auto decision = decodeAnswer(*line, nonce);
  if (!decision) return Decision::deny("vexlo's answer was refused: " + decision.error());
  return std::move(*decision);
}

}  // namespace vexlo::approval
