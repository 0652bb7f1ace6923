/*
 * Tracks both directions of one session under a single mutex. Forward messages are accepted only
 * in id order from m_nextForwardId. Outgoing arrays get consecutive ids from m_nextArrayId and
 * wait in m_unacked until an aid from the client drops them. Each send path queues and then calls
 * flushLocked, which writes everything past m_sentUpTo to the attached back channel and, on a
 * long-polling channel, ends it after that write. Methods ending in Locked expect the caller to
 * hold the mutex.
 */
#include "webchannel_session.h"

#include "webchannel_framing.h"

namespace vexlo::localcloud {

std::vector<std::string> WebChannelSession::acceptForward(std::int64_t offset,
                                                          const std::vector<std::string>& messages) {
  std::lock_guard lock(m_mutex);
  m_lastActivity = Clock::now();
  std::vector<std::string> fresh;
  for (std::size_t i = 0; i < messages.size(); ++i) {
    // Example: with m_nextForwardId at 5, a batch at offset 3 holding four messages covers ids 3
    // to 6. Only ids 5 and 6 are returned, and the next id becomes 7.
    const std::int64_t id = offset + static_cast<std::int64_t>(i);
    if (id < m_nextForwardId) continue;  // a retried POST repeats what we already have
    if (id > m_nextForwardId) break;     // a gap: wait for the client to resend in order
    fresh.push_back(messages[i]);
    m_nextForwardId = id + 1;
  }
  return fresh;
}

void WebChannelSession::send(const Json& message) {
  std::lock_guard lock(m_mutex);
  // Wrapping in a one-element array makes a data array. Control payloads pass through sendControl
  // unchanged.
  enqueueLocked(Json::array({message}));
}

void WebChannelSession::sendAll(const std::vector<Json>& messages) {
  std::lock_guard lock(m_mutex);
  if (m_closed || messages.empty()) return;
  // Every array is queued first, so one flush writes them all in a single chunk.
  for (const auto& message : messages) m_unacked.emplace_back(m_nextArrayId++, Json::array({message}));
  flushLocked();
}

void WebChannelSession::sendControl(Json payload) {
  std::lock_guard lock(m_mutex);
  enqueueLocked(std::move(payload));
}

void WebChannelSession::enqueueLocked(Json payload) {
  // After close, new payloads are dropped rather than queued.
  if (m_closed) return;
  m_unacked.emplace_back(m_nextArrayId++, std::move(payload));
  flushLocked();
}

// Drops every queued array with an id up to aid. An aid below the oldest id changes nothing.
void WebChannelSession::acknowledge(std::int64_t aid) {
  std::lock_guard lock(m_mutex);
  while (!m_unacked.empty() && m_unacked.front().first <= aid) m_unacked.pop_front();
}

void WebChannelSession::attachBackChannel(const ChannelPtr& channel, std::int64_t aid, bool longPolling,
                                          HttpResponse head) {
  std::lock_guard lock(m_mutex);
  m_lastActivity = Clock::now();
  while (!m_unacked.empty() && m_unacked.front().first <= aid) m_unacked.pop_front();
  // Only one back channel is kept at a time: the older one is ended before the new one replaces
  // it.
  if (m_backChannel) {
    m_backChannel->end();
    m_backChannel.reset();
  }
  // A closed session answers with the head as a plain response instead of opening a stream.
  if (m_closed) {
    channel->respond(std::move(head));
    return;
  }
  m_backChannel = channel;
  m_longPolling = longPolling;
  // The aid tells what the client already has. Setting m_sentUpTo to it makes the flush resend
  // every retained array after it, including arrays written to an earlier channel.
  m_sentUpTo = aid;
  m_lastWrite = Clock::now();
  channel->beginStream(std::move(head));
  // The close handler holds only a weak pointer, so it does not keep the session alive. It
  // compares raw pointers, so an old channel closing late does not clear a newer one.
  std::weak_ptr<WebChannelSession> weak = weak_from_this();
  channel->onClose([weak, raw = channel.get()] {
    if (auto self = weak.lock()) {
      std::lock_guard inner(self->m_mutex);
      if (self->m_backChannel.get() == raw) self->m_backChannel.reset();
    }
  });
  flushLocked();
}

void WebChannelSession::flushLocked() {
  // There is nothing to write when no channel is attached or the newest array has already been
  // written.
  if (!m_backChannel || m_unacked.empty() || m_unacked.back().first <= m_sentUpTo) return;
  // Ids are consecutive, so the first unsent array is found by arithmetic.
  const std::int64_t firstId = m_unacked.front().first;
  // Example: with the front id at 10 and m_sentUpTo at 12, start is 3, which is the array with id
  // 13.
  const std::size_t start = m_sentUpTo < firstId ? 0 : static_cast<std::size_t>(m_sentUpTo - firstId + 1);
  std::vector<std::pair<std::int64_t, Json>> batch(m_unacked.begin() + static_cast<std::ptrdiff_t>(start),
                                                   m_unacked.end());
  m_backChannel->write(frameArrays(batch));
  m_sentUpTo = batch.back().first;
  m_lastWrite = Clock::now();
  // A streaming client acknowledges only when it reopens its back channel; keep
  // a bounded tail of what it has been sent for that resend.
  while (m_unacked.size() > kMaxRetained && m_unacked.front().first <= m_sentUpTo) m_unacked.pop_front();
  // A long-polling channel carries one chunk per request, so it is ended right after this write.
  if (m_longPolling) detachLocked();
}

void WebChannelSession::detachLocked() {
  if (!m_backChannel) return;
  m_backChannel->end();
  m_backChannel.reset();
  m_lastActivity = Clock::now();
}

Json WebChannelSession::forwardAnswer() {
  std::lock_guard lock(m_mutex);
  std::size_t outstanding = 0;
  // Walks back from the newest array and stops at the first one already written. It sums the ASCII
  // JSON sizes of the arrays not yet sent.
  for (auto it = m_unacked.rbegin(); it != m_unacked.rend() && it->first > m_sentUpTo; ++it) {
    outstanding += asciiJson(it->second).size();
  }
  // m_nextArrayId - 1 is the last id assigned, and is 0 before anything has been queued.
  return Json::array({m_backChannel ? 1 : 0, m_nextArrayId - 1, outstanding});
}

void WebChannelSession::keepAlive(std::chrono::milliseconds interval) {
  std::lock_guard lock(m_mutex);
  // The noop goes through the normal queue, so it takes an id and is retained until acknowledged,
  // like data.
  if (m_backChannel && Clock::now() - m_lastWrite >= interval) enqueueLocked(Json::array({"noop"}));
}

bool WebChannelSession::expired(std::chrono::milliseconds idle) {
  std::lock_guard lock(m_mutex);
  // A session with an open back channel never expires, however long it has been idle.
  return !m_backChannel && Clock::now() - m_lastActivity >= idle;
}

void WebChannelSession::touch() {
  std::lock_guard lock(m_mutex);
  m_lastActivity = Clock::now();
}

void WebChannelSession::close() {
  std::lock_guard lock(m_mutex);
  // The flag is set before detaching so that later sends and reattachments see the session as
  // closed.
  m_closed = true;
  detachLocked();
}

}  // namespace vexlo::localcloud
