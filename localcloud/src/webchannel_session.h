#pragma once
// One WebChannel session: numbered back-channel arrays kept until the client
// acknowledges them, the hanging (or long-polling) back channel, and
// de-duplication of forward messages that a retried POST repeats.

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/json.h"
#include "http_types.h"

namespace vexlo::localcloud {

class WebChannelSession : public std::enable_shared_from_this<WebChannelSession> {
 public:
  using Clock = std::chrono::steady_clock;
  explicit WebChannelSession(std::string sid) : m_sid(std::move(sid)), m_lastActivity(Clock::now()) {}

  const std::string& sid() const { return m_sid; }
  // Returns the messages of this batch not accepted before (by message id).
  std::vector<std::string> acceptForward(std::int64_t offset, const std::vector<std::string>& messages);
  // Queues one data message ([message]) and flushes it if a back channel is open.
  void send(const Json& message);
  // Queues several data messages and flushes them in one chunk.
  void sendAll(const std::vector<Json>& messages);
  void sendControl(Json payload);  // ["noop"], ["close"], ...
  void acknowledge(std::int64_t aid);
  void attachBackChannel(const ChannelPtr& channel, std::int64_t aid, bool longPolling, HttpResponse head);
  // Answer for a forward POST: [backChannelOpen, lastArrayId, outstandingBytes].
  Json forwardAnswer();
  // Sends a noop when the back channel has been quiet for `interval`.
  void keepAlive(std::chrono::milliseconds interval);
  // True when nothing has happened for `idle` and no back channel is open.
  bool expired(std::chrono::milliseconds idle);
  void close();
  void touch();

 private:
  void enqueueLocked(Json payload);
  void flushLocked();
  void detachLocked();

  static constexpr std::size_t kMaxRetained = 4096;

  std::mutex m_mutex;
  const std::string m_sid;
  std::int64_t m_nextArrayId = 1;  // 0 is the handshake answer
  std::int64_t m_nextForwardId = 0;
  std::int64_t m_sentUpTo = 0;  // highest id written to the current back channel
  std::deque<std::pair<std::int64_t, Json>> m_unacked;
  ChannelPtr m_backChannel;
  bool m_longPolling = false;
  bool m_closed = false;
  Clock::time_point m_lastWrite;
  Clock::time_point m_lastActivity;
};

}  // namespace vexlo::localcloud
