#pragma once
// E-mail and password accounts in the shape of the Identity Toolkit and
// Secure Token REST APIs, plus the emulator's out-of-band code listing.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cloud_state.h"
#include "http_types.h"
#include "localcloud/server.h"
#include "token_signer.h"

namespace vexlo::localcloud {

class FieldReader;

struct AuthOptions {
  bool autoVerify = false;  // new accounts verified at once
  // Needed (as "Authorization: Bearer <secret>") to list or clear the
  // out-of-band codes; empty closes the listing.
  std::string adminSecret;
  bool printActionLinks = false;         // verification and reset links on stdout
  std::function<std::string()> baseUrl;  // "http://127.0.0.1:port"
  std::function<std::int64_t()> clock;   // wall-clock microseconds; the real clock when empty
};

class AuthService {
 public:
  AuthService(CloudState& state, const TokenSigner& signer, AuthOptions options);

  // nullopt when the path is not an auth route.
  std::optional<HttpResponse> handle(const HttpRequest& request);
  // "Bearer <jwt>" or "Firebase <jwt>"; nullopt when absent or invalid.
  std::optional<TokenClaims> verifyAuthorization(const std::string& headerValue) const;
  // Unexpired verification and reset codes, oldest first; all of them for nullopt.
  std::vector<PendingAction> pendingActions(const std::optional<std::string>& email);
  std::int64_t nowSeconds() const;

 private:
  struct User {
    std::string uid, email, passwordHash, displayName;
    bool emailVerified = false;
    std::int64_t createdMs = 0, lastLoginMs = 0;
    std::int64_t validSinceS = 0;  // ID tokens signed in before this second no longer count
  };

  HttpResponse accounts(const std::string& op, const HttpRequest& request);
  HttpResponse signUp(FieldReader& body);
  HttpResponse signIn(FieldReader& body);
  HttpResponse lookup(FieldReader& body);
  HttpResponse sendOobCode(FieldReader& body, const std::string& apiKey);
  HttpResponse update(FieldReader& body);
  HttpResponse resetPassword(FieldReader& body);
  HttpResponse deleteAccount(FieldReader& body);
  HttpResponse refresh(const HttpRequest& request);
  HttpResponse listOobCodes();
  HttpResponse emulatorAction(const HttpRequest& request);

  std::optional<User> findByEmail(const std::string& email);
  std::optional<User> findByUid(const std::string& uid);
  // Runs `act`, with the state's lock held, on the account an ID token names;
  // a token that names none (forged, expired, account gone, or signed in before
  // a password change) is answered instead.
  HttpResponse withSignedInUser(const std::string& idToken, const std::function<HttpResponse(User&)>& act);
  std::optional<User> readUser(Statement& query);
  // A password change signs out every session: their ID tokens stop counting
  // for this service and their refresh tokens answer TOKEN_EXPIRED.
  void revokeSessions(const std::string& uid);
  std::int64_t nowMillis() const;
  bool isAdmin(const HttpRequest& request) const;
  Json tokensFor(const User& user);
  Json userJson(const User& user) const;
  std::string issueOobCode(const User& user, const std::string& requestType, const std::string& apiKey,
                           const std::string& continueUrl);
  // Applies a code; returns the user it belonged to and its type. `newPasswordHash` is the new
  // password's hash when the caller made it outside the state lock (see hashForLiveCode).
  std::optional<std::pair<User, std::string>> applyOobCode(const std::string& code,
                                                           const std::optional<std::string>& newPassword,
                                                           const std::optional<std::string>& newPasswordHash,
                                                           std::string& errorMessage);
  // The hash of a new password for a code that exists, made without holding the state lock (hashing
  // is slow on purpose); nothing for a made-up code or a password that will be refused anyway.
  std::optional<std::string> hashForLiveCode(const std::string& code, const std::optional<std::string>& newPassword);

  CloudState& m_state;
  const TokenSigner& m_signer;
  AuthOptions m_options;
};

}  // namespace vexlo::localcloud
