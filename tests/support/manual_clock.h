#pragma once
// A clock that moves only when the test says so (link vexlo_approval).

#include <atomic>
#include <chrono>

#include "approval/clock.h"

namespace vexlo::testing {

class ManualClock final : public approval::Clock {
 public:
  [[nodiscard]] TimePoint now() const override { return TimePoint(std::chrono::milliseconds(m_ms.load())); }
  void advance(std::chrono::milliseconds by) { m_ms += by.count(); }

 private:
  std::atomic<long long> m_ms{1000};
};

}  // namespace vexlo::testing
