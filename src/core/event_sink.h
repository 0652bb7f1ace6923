#pragma once
// One-way message channel from a command to its caller (the page's event
// channel, or standard output for `vexlo invoke`). Messages are delivered in
// the order sent and all before the command's result.

#include <memory>

#include "base/json.h"

namespace vexlo::core {

class EventSink {
 public:
  virtual ~EventSink() = default;
  // Returns false when the receiver is gone; callers ignore that.
  virtual bool send(const Json& message) = 0;
};

using EventSinkPtr = std::shared_ptr<EventSink>;

}  // namespace vexlo::core
