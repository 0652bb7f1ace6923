/*
 * Converts between RFC 3339 text and Timestamp values of UTC seconds plus nanoseconds, and between
 * those and signed microseconds. parseTimestamp reads fixed-width fields with readDigits and
 * expect, applies the zone offset and turns the date into days with daysFromCivil; formatTimestamp
 * writes the reverse with nine fraction digits and a Z.
 */
#include "timestamp.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace vexlo::localcloud {

namespace {

bool readDigits(std::string_view text, std::size_t& pos, int count, int& out) {
  out = 0;
  for (int i = 0; i < count; ++i, ++pos) {
    if (pos >= text.size() || text[pos] < '0' || text[pos] > '9') return false;
    out = out * 10 + (text[pos] - '0');
  }
  return true;
}

bool expect(std::string_view text, std::size_t& pos, char c) {
  // A lowercase 't' is accepted wherever 'T' is expected.
  if (pos >= text.size() || (text[pos] != c && !(c == 'T' && text[pos] == 't'))) return false;
  ++pos;
  return true;
}

// Days since 1970-01-01 of a civil date (Howard Hinnant's algorithm).
std::int64_t daysFromCivil(int y, int m, int d) {
  // Counting years from March puts the leap day at the end of the year, so January and February
  // belong to the previous year. For the epoch day itself: era 4, yoe 369, doy 306, doe 135080,
  // and 4 × 146097 + 135080 − 719468 = 0.
  y -= m <= 2 ? 1 : 0;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return static_cast<std::int64_t>(era) * 146097 + doe - 719468;
}

}  // namespace

std::optional<Timestamp> parseTimestamp(std::string_view text) {
  std::size_t pos = 0;
  int year, month, day, hour, minute, second;
  if (!readDigits(text, pos, 4, year) || !expect(text, pos, '-') || !readDigits(text, pos, 2, month) ||
      !expect(text, pos, '-') || !readDigits(text, pos, 2, day) || !expect(text, pos, 'T') ||
      !readDigits(text, pos, 2, hour) || !expect(text, pos, ':') || !readDigits(text, pos, 2, minute) ||
      !expect(text, pos, ':') || !readDigits(text, pos, 2, second)) {
    return std::nullopt;
  }
  // A second of 60 is accepted and counts as the first second of the next minute.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return std::nullopt;
  std::int32_t nanos = 0;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    int digits = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      // Digits past the ninth are read and dropped, and fewer digits are padded: ".5" gives
      // 500000000 nanoseconds.
      if (digits < 9) {
        nanos = nanos * 10 + (text[pos] - '0');
        ++digits;
      }
      ++pos;
    }
    if (digits == 0) return std::nullopt;
    for (; digits < 9; ++digits) nanos *= 10;
  }
  std::int64_t offset = 0;
  if (pos < text.size() && (text[pos] == 'Z' || text[pos] == 'z')) {
    ++pos;
  } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    const int sign = text[pos] == '+' ? 1 : -1;
    ++pos;
    int oh, om;
    if (!readDigits(text, pos, 2, oh) || !expect(text, pos, ':') || !readDigits(text, pos, 2, om)) return std::nullopt;
    // The offset is subtracted below, so 12:00+02:00 becomes 10:00 UTC.
    offset = sign * (oh * 3600 + om * 60);
  } else {
    return std::nullopt;
  }
  // Any text after the zone refuses the whole string.
  if (pos != text.size()) return std::nullopt;
  const std::int64_t secs = daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - offset;
  return Timestamp{secs, nanos};
}

std::string formatTimestamp(Timestamp ts) {
  const std::time_t t = static_cast<std::time_t>(ts.seconds);
  std::tm tm{};
  // The seconds go through time_t and gmtime_r, so the output is UTC with nine fraction digits and
  // a Z.
  gmtime_r(&t, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%09dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ts.nanos));
  return buf;
}

Timestamp fromMicros(std::int64_t micros) {
  std::int64_t secs = micros / 1000000;
  std::int64_t rest = micros % 1000000;
  // C++ division truncates toward zero, so negative values are floored here: -1 microsecond gives
  // seconds -1 and 999999000 nanoseconds.
  if (rest < 0) {
    rest += 1000000;
    --secs;
  }
  return Timestamp{secs, static_cast<std::int32_t>(rest * 1000)};
}

std::string formatMicros(std::int64_t micros) { return formatTimestamp(fromMicros(micros)); }

std::int64_t wallClockMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace vexlo::localcloud
