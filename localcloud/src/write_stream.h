#pragma once
// The Write stream of one client: handshake, then one commit per request,
// answered with a fresh stream token and one result per write.

#include <cstdint>
#include <functional>
#include <string>

#include "base/json.h"
#include "cloud_state.h"

namespace vexlo::localcloud {

class WriteStream {
 public:
  using Sink = std::function<void(const Json&)>;
  WriteStream(CloudState& state, std::string uid, std::string streamId, Sink sink);
  // Caller holds the state lock. Returns false once the stream has failed.
  bool handle(const Json& request);

 private:
  std::string nextToken();
  CloudState& m_state;
  std::string m_uid;
  std::string m_streamId;
  Sink m_sink;
  std::int64_t m_counter = 0;
  bool m_failed = false;
};

}  // namespace vexlo::localcloud
