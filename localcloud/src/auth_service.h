#pragma once
// E-mail and password accounts in the shape of the Identity Toolkit and
// Secure Token REST APIs, plus the emulator's out-of-band code listing.

#include <functional>
#include <optional>
#include <string>

#include "cloud_state.h"
#include "http_types.h"
#include "token_signer.h"

namespace vexlo::localcloud {

class AuthService {
 public:
  AuthService(CloudState& state, const TokenSigner& signer, bool autoVerify, std::function<std::string()> baseUrl);

  // nullopt when the path is not an auth route.
  std::optional<HttpResponse> handle(const HttpRequest& request);
  // "Bearer <jwt>" or "Firebase <jwt>"; nullopt when absent or invalid.
  std::optional<TokenClaims> verifyAuthorization(const std::string& headerValue) const;

 private:
  struct User {
    std::string uid, email, passwordHash, displayName;
    bool emailVerified = false;
    std::int64_t createdMs = 0, lastLoginMs = 0;
  };

  HttpResponse accounts(const std::string& op, const HttpRequest& request);
  HttpResponse signUp(const Json& body);
  HttpResponse signIn(const Json& body);
  HttpResponse lookup(const Json& body);
  HttpResponse sendOobCode(const Json& body, const std::string& apiKey);
  HttpResponse update(const Json& body);
  HttpResponse resetPassword(const Json& body);
  HttpResponse deleteAccount(const Json& body);
  HttpResponse refresh(const HttpRequest& request);
  HttpResponse listOobCodes();
  HttpResponse emulatorAction(const HttpRequest& request);

  std::optional<User> findByEmail(const std::string& email);
  std::optional<User> findByUid(const std::string& uid);
  std::optional<User> userFromIdToken(const Json& body, HttpResponse& error);
  Json tokensFor(const User& user);
  Json userJson(const User& user) const;
  std::string issueOobCode(const User& user, const std::string& requestType, const std::string& apiKey,
                           const std::string& continueUrl);
  // Applies a code; returns the user it belonged to and its type.
  std::optional<std::pair<User, std::string>> applyOobCode(const std::string& code,
                                                           const std::optional<std::string>& newPassword,
                                                           std::string& errorMessage);

  CloudState& m_state;
  const TokenSigner& m_signer;
  bool m_autoVerify;
  std::function<std::string()> m_baseUrl;
};

}  // namespace vexlo::localcloud
