/*
 * Serves one client's write stream against the shared cloud state. A request without writes gets
 * the stream id and a token. A request with writes is committed for the stream's user and answered
 * with a new token. After one failed commit, every later request is refused.
 */
#include "write_stream.h"

#include "timestamp.h"
#include "token_signer.h"

namespace vexlo::localcloud {

WriteStream::WriteStream(CloudState& state, std::string uid, std::string streamId, Sink sink)
    : m_state(state), m_uid(std::move(uid)), m_streamId(std::move(streamId)), m_sink(std::move(sink)) {}

// The counter rises before each use, so the first token encodes "<streamId>:1" and the second
// encodes "<streamId>:2".
std::string WriteStream::nextToken() { return base64Encode(m_streamId + ":" + std::to_string(++m_counter)); }

bool WriteStream::handle(const Json& request) {
  if (m_failed || !request.is_object()) return false;
  if (!request.contains("writes")) {
    // The handshake (database only) or an empty request: hand out a token.
    m_sink(Json{{"streamId", m_streamId}, {"streamToken", nextToken()}});
    return true;
  }
  auto result = m_state.commit(m_uid, request["writes"]);
  if (auto* err = std::get_if<RpcError>(&result)) {
    m_failed = true;
    m_sink(Json{{"error", err->toJson()}});
    return false;
  }
  const auto& commit = std::get<CommitResult>(result);
  m_sink(Json{{"streamToken", nextToken()},
              {"writeResults", commit.writeResults},
              {"commitTime", formatMicros(commit.version)}});
  return true;
}

}  // namespace vexlo::localcloud
