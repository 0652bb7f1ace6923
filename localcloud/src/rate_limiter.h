#pragma once
// Per-address request budgets for the network listener. Each kind of request
// from one address may come `burst` times at once and then once per
// `interval` (a generic cell rate: one "theoretical arrival time" per bucket,
// so no timer and no floating point). The clock is passed in, so the table
// tests step time instead of sleeping.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace vexlo::localcloud {

enum class LimitKind { SignIn, SignUp, PasswordReset, Unauthenticated };

struct LimitRule {
  std::int64_t burst = 1;
  std::int64_t intervalMicros = 1'000'000;
};

struct LimitRules {
  // A person mistyping a password gets ten tries, then one every 30 s.
  LimitRule signIn{10, 30'000'000};
  LimitRule signUp{3, 600'000'000};
  LimitRule passwordReset{5, 60'000'000};
  // Loading the phone client is a few dozen files; a flood is not.
  LimitRule unauthenticated{200, 100'000};

  const LimitRule& of(LimitKind kind) const;
  LimitRule& of(LimitKind kind);
};

// Reads "sign-in=20/60" (count per seconds) into `rules`; false for a wrong name or number.
bool parseLimitSetting(const std::string& text, LimitRules& rules);
const char* limitName(LimitKind kind);

struct LimitDecision {
  bool allowed = true;
  std::int64_t retryAfterSeconds = 0;  // when refused: whole seconds until one more is allowed, at least 1
  bool firstRefusal = false;           // the first refusal since this address was last let through
};

class RateLimiter {
 public:
  using Clock = std::function<std::int64_t()>;  // monotonic microseconds

  RateLimiter(LimitRules rules, Clock clock, std::size_t maxTracked = 10'000);

  // Counts one request of this kind from this address, or refuses it. Thread-safe.
  LimitDecision take(LimitKind kind, const std::string& address);
  // Forgets buckets that have refilled; they behave exactly as new ones.
  void prune();
  std::size_t tracked() const;

 private:
  struct Bucket {
    std::int64_t arrival = 0;  // when the bucket is full again
    bool refusing = false;
  };
  void pruneLocked(std::int64_t now);

  LimitRules m_rules;
  Clock m_clock;
  std::size_t m_maxTracked;
  mutable std::mutex m_mutex;
  std::map<std::pair<LimitKind, std::string>, Bucket> m_buckets;
};

}  // namespace vexlo::localcloud
