#pragma once
// The time the approval broker reads, passed in so that its ten-minute limit
// is tested by moving a clock rather than by waiting.

#include <chrono>

namespace vexlo::approval {

class Clock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  virtual ~Clock() = default;
  [[nodiscard]] virtual TimePoint now() const = 0;
};

class SteadyClock final : public Clock {
 public:
  [[nodiscard]] TimePoint now() const override { return std::chrono::steady_clock::now(); }
};

}  // namespace vexlo::approval
