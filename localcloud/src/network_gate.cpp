#include "network_gate.h"

#include <iostream>

#include "base/json.h"

namespace vexlo::localcloud {

namespace {
constexpr std::string_view kAccounts = "/identitytoolkit.googleapis.com/v1/accounts:";

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

HttpResponse authError(int status, const std::string& message, const std::string& code) {
  return jsonResponse(status, Json{{"error", {{"code", status}, {"message", message}, {"status", code}}}}.dump());
}
}  // namespace

std::optional<LimitKind> limitKindOf(const HttpRequest& request) {
  if (startsWith(request.path, kAccounts)) {
    const std::string_view op = std::string_view(request.path).substr(kAccounts.size());
    if (op == "signInWithPassword") return LimitKind::SignIn;
    if (op == "signUp") return LimitKind::SignUp;
    if (op == "sendOobCode" || op == "resetPassword") return LimitKind::PasswordReset;
  }
  // A channel's later requests carry its session id instead of a token: the
  // session was authorised when it opened, and an unknown id is refused anyway.
  if (!request.header("Authorization").empty() || !request.param("SID").empty()) return std::nullopt;
  return LimitKind::Unauthenticated;
}

NetworkGate::NetworkGate(NetworkPolicy policy, RateLimiter::Clock clock)
    : m_policy(policy), m_limiter(policy.limits, std::move(clock)) {}

std::optional<HttpResponse> NetworkGate::check(const HttpRequest& request) {
  if (request.path == "/emulator" || startsWith(request.path, "/emulator/")) {
    return authError(404, "Not found", "NOT_FOUND");
  }
  // A preflight touches nothing and must pass, or the SDK would see a network
  // error instead of the answer that explains the refusal.
  if (request.method == "OPTIONS") return std::nullopt;
  const auto kind = limitKindOf(request);
  if (kind == LimitKind::SignUp && !m_policy.allowSignUp) {
    // The code the Firebase SDK knows as a sign-up the project does not allow.
    return authError(400, "ADMIN_ONLY_OPERATION", "INVALID_ARGUMENT");
  }
  if (!kind) return std::nullopt;
  const LimitDecision decision = m_limiter.take(*kind, request.peer);
  if (decision.allowed) return std::nullopt;
  if (decision.firstRefusal) {
    std::cerr << "[LocalCloud] Refusing " << limitName(*kind) << " requests from " << request.peer << " for "
              << decision.retryAfterSeconds << " s: too many" << std::endl;
  }
  auto refused = authError(429, "TOO_MANY_ATTEMPTS_TRY_LATER", "RESOURCE_EXHAUSTED");
  refused.header("Retry-After", std::to_string(decision.retryAfterSeconds));
  return refused;
}

}  // namespace vexlo::localcloud
