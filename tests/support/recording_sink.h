#pragma once
// An event channel that keeps every message it is sent (thread-safe: runs
// send from their reader threads).

#include <mutex>
#include <string>
#include <vector>

#include "base/json.h"
#include "core/event_sink.h"

namespace vexlo::testing {

class RecordingSink final : public core::EventSink {
 public:
  bool send(const Json& message) override {
    std::lock_guard lock(m_mutex);
    m_events.push_back(message);
    return m_accepting;
  }
  std::vector<Json> events() const {
    std::lock_guard lock(m_mutex);
    return m_events;
  }
  // The messages whose `type` is `type`, in order.
  std::vector<Json> ofType(const std::string& type) const {
    std::vector<Json> out;
    for (const auto& e : events()) {
      if (e.value("type", "") == type) out.push_back(e);
    }
    return out;
  }
  // The `message` of every setup "progress" event, in order.
  std::vector<std::string> progress() const {
    std::vector<std::string> out;
    for (const auto& e : ofType("progress")) out.push_back(e.value("message", ""));
    return out;
  }
  // A page that went away: later sends fail (they are still recorded).
  void refuse() {
    std::lock_guard lock(m_mutex);
    m_accepting = false;
  }

 private:
  mutable std::mutex m_mutex;
  std::vector<Json> m_events;
  bool m_accepting = true;
};

}  // namespace vexlo::testing
