#pragma once
// RFC 3339 timestamps as the Firestore JSON protocol writes them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vexlo::localcloud {

struct Timestamp {
  std::int64_t seconds = 0;
  std::int32_t nanos = 0;
  auto operator<=>(const Timestamp&) const = default;
};

std::optional<Timestamp> parseTimestamp(std::string_view text);
// Always nine fraction digits and "Z", which every client parses.
std::string formatTimestamp(Timestamp ts);
std::string formatMicros(std::int64_t micros);
Timestamp fromMicros(std::int64_t micros);
std::int64_t wallClockMicros();

}  // namespace vexlo::localcloud
