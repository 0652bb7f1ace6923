/*
 * Limits requests per kind and address with a generic cell rate algorithm. Each (kind, address)
 * bucket holds one theoretical arrival time. take() allows a request while that time is no more
 * than (burst - 1) intervals past now, then moves it one interval later. parseLimitSetting can
 * overwrite the default LimitRules from "name=count/seconds" text, using the same kNames table
 * that limitName reads. One mutex guards the bucket map. When the map reaches maxTracked, buckets
 * that have refilled are pruned first, then the entry with the smallest key is dropped.
 */
#include "rate_limiter.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace vexlo::localcloud {

namespace {
constexpr std::array<std::pair<LimitKind, const char*>, 4> kNames{{
    {LimitKind::SignIn, "sign-in"},
    {LimitKind::SignUp, "sign-up"},
    {LimitKind::PasswordReset, "password-reset"},
    {LimitKind::Unauthenticated, "unauthenticated"},
}};

// Accepts only a whole positive decimal that fills the text: "", "12x", "0", "-3" and values past
// int64 (from_chars reports out of range) all give false.
bool parsePositive(std::string_view text, std::int64_t& out) {
  if (text.empty()) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size() && out > 0;
}
}  // namespace

// Unauthenticated breaks out to the final return, as does any value outside the four listed.
const LimitRule& LimitRules::of(LimitKind kind) const {
  switch (kind) {
    case LimitKind::SignIn:
      return signIn;
    case LimitKind::SignUp:
      return signUp;
    case LimitKind::PasswordReset:
      return passwordReset;
    case LimitKind::Unauthenticated:
      break;
  }
  return unauthenticated;
}

// Reuses the const lookup; casting the const away is sound because *this is non-const in this
// overload.
LimitRule& LimitRules::of(LimitKind kind) { return const_cast<LimitRule&>(std::as_const(*this).of(kind)); }

const char* limitName(LimitKind kind) {
  for (const auto& [k, name] : kNames) {
    if (k == kind) return name;
  }
  // Only reached for a kind missing from kNames.
  return "request";
}

bool parseLimitSetting(const std::string& text, LimitRules& rules) {
  const std::size_t eq = text.find('=');
  // The slash is searched from the '=' onward, so a '/' inside the name does not end the count.
  const std::size_t slash = text.find('/', eq == std::string::npos ? 0 : eq);
  if (eq == std::string::npos || slash == std::string::npos) return false;
  const std::string name = text.substr(0, eq);
  std::int64_t count = 0;
  std::int64_t seconds = 0;
  // Worked example: "sign-in=20/60" gives eq 7, slash 10, count 20, seconds 60, so the rule is
  // {20, 60'000'000 / 20 = 3'000'000 µs}. The caps keep seconds * 1'000'000 within int64 and the
  // interval at least 1 µs.
  if (!parsePositive(std::string_view(text).substr(eq + 1, slash - eq - 1), count) ||
      !parsePositive(std::string_view(text).substr(slash + 1), seconds) || count > 1'000'000 || seconds > 86'400) {
    return false;
  }
  for (const auto& [kind, known] : kNames) {
    if (name == known) {
      // `count` requests per `seconds`: all of them at once, then evenly spread.
      rules.of(kind) = LimitRule{count, seconds * 1'000'000 / count};
      return true;
    }
  }
  return false;
}

RateLimiter::RateLimiter(LimitRules rules, Clock clock, std::size_t maxTracked)
    : m_rules(rules), m_clock(std::move(clock)), m_maxTracked(std::max<std::size_t>(maxTracked, 1)) {}

LimitDecision RateLimiter::take(LimitKind kind, const std::string& address) {
  const LimitRule& rule = m_rules.of(kind);
  const std::int64_t interval = std::max<std::int64_t>(rule.intervalMicros, 1);
  // Example with sign-in {10, 30 s}: tolerance is 9 * 30 s = 270 s. Ten requests at once push
  // arrival to now + 300 s; the eleventh sees 300 > 270 and is refused with a 30 s wait.
  const std::int64_t tolerance = (std::max<std::int64_t>(rule.burst, 1) - 1) * interval;
  std::lock_guard lock(m_mutex);
  const std::int64_t now = m_clock();
  const auto key = std::make_pair(kind, address);
  auto it = m_buckets.find(key);
  if (it == m_buckets.end()) {
    if (m_buckets.size() >= m_maxTracked) pruneLocked(now);
    // Still full of busy addresses: drop the oldest entry rather than grow without bound.
    if (m_buckets.size() >= m_maxTracked) m_buckets.erase(m_buckets.begin());
    it = m_buckets.emplace(key, Bucket{now, false}).first;
  }
  Bucket& bucket = it->second;
  // Taking the later of arrival and now stops idle time from saving up more than burst requests.
  const std::int64_t arrival = std::max(bucket.arrival, now);
  if (arrival - now > tolerance) {
    LimitDecision refused;
    refused.allowed = false;
    const std::int64_t wait = arrival - now - tolerance;
    // Rounds the wait up to whole seconds; 1 µs becomes 1 s.
    refused.retryAfterSeconds = std::max<std::int64_t>(1, (wait + 999'999) / 1'000'000);
    // True only on the first refusal after an allowed request, because an allowed request resets
    // refusing.
    refused.firstRefusal = !bucket.refusing;
    bucket.refusing = true;
    return refused;
  }
  // An allowed request pushes the arrival time one interval later.
  bucket.arrival = arrival + interval;
  bucket.refusing = false;
  return {};
}

void RateLimiter::prune() {
  std::lock_guard lock(m_mutex);
  pruneLocked(m_clock());
}

void RateLimiter::pruneLocked(std::int64_t now) {
  // A bucket whose arrival is at or before now acts the same as a new one, whose arrival is now,
  // so erasing it changes no decision.
  std::erase_if(m_buckets, [now](const auto& entry) { return entry.second.arrival <= now; });
}

std::size_t RateLimiter::tracked() const {
  std::lock_guard lock(m_mutex);
  return m_buckets.size();
}

}  // namespace vexlo::localcloud
