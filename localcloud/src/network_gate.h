#pragma once
// What a request that came in over the network listener (TLS, the machine's
// own addresses) must pass before any service sees it. The loopback listener
// skips all of this: it is the desktop's and the tests' own door.
// - The emulator's endpoints (e-mail codes, the admin secret) are not there.
// - Creating accounts is off unless the owner turned it on: only the
//   desktop's account and the ones the owner adds sign in from the network.
// - Per-address budgets for sign-in, sign-up, password resets and every
//   request without credentials; a refusal is 429 with Retry-After, and
//   one log line per address and kind until it is let through again.

#include <optional>
#include <string>

#include "http_types.h"
#include "rate_limiter.h"

namespace vexlo::localcloud {

struct NetworkPolicy {
  bool allowSignUp = false;
  LimitRules limits;
};

class NetworkGate {
 public:
  NetworkGate(NetworkPolicy policy, RateLimiter::Clock clock);

  // The refusal for this request, or nullopt to let it through.
  std::optional<HttpResponse> check(const HttpRequest& request);
  void prune() { m_limiter.prune(); }

 private:
  NetworkPolicy m_policy;
  RateLimiter m_limiter;
};

// The kind of budget a request draws on, or nullopt for a request that
// carries credentials (an ID token, or an open channel session).
std::optional<LimitKind> limitKindOf(const HttpRequest& request);

}  // namespace vexlo::localcloud
