#include "auth_service.h"

#include <algorithm>
#include <cctype>
#include <iostream>

#include "http_types.h"
#include "password_hash.h"
#include "timestamp.h"

namespace vexlo::localcloud {

namespace {

std::int64_t nowSeconds() { return wallClockMicros() / 1000000; }
std::int64_t nowMillis() { return wallClockMicros() / 1000; }

HttpResponse authError(const std::string& message, int status = 400) {
  const Json body{{"error",
                   {{"code", status},
                    {"message", message},
                    {"errors", Json::array({{{"message", message}, {"reason", "invalid"}, {"domain", "global"}}})}}}};
  return jsonResponse(status, body.dump());
}

HttpResponse ok(const Json& body) { return jsonResponse(200, body.dump()); }

std::string normalizeEmail(std::string email) {
  std::transform(email.begin(), email.end(), email.begin(), [](unsigned char c) { return std::tolower(c); });
  return email;
}

bool plausibleEmail(const std::string& email) {
  const std::size_t at = email.find('@');
  return at != std::string::npos && at > 0 && at + 1 < email.size() && email.find('@', at + 1) == std::string::npos &&
         email.find(' ') == std::string::npos && email.size() < 320;
}

std::string newUid() {
  static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string raw = randomToken(32);
  std::string out;
  for (unsigned char c : raw) {
    if (std::isalnum(c)) out += c;
    if (out.size() == 28) break;
  }
  while (out.size() < 28) out += kAlphabet[out.size() % 62];
  return out;
}

}  // namespace

AuthService::AuthService(CloudState& state, const TokenSigner& signer, bool autoVerify,
                         std::function<std::string()> baseUrl)
    : m_state(state), m_signer(signer), m_autoVerify(autoVerify), m_baseUrl(std::move(baseUrl)) {}

std::optional<HttpResponse> AuthService::handle(const HttpRequest& request) {
  static const std::string kAccounts = "/identitytoolkit.googleapis.com/v1/accounts:";
  if (request.path.rfind(kAccounts, 0) == 0 && request.method == "POST") {
    return accounts(request.path.substr(kAccounts.size()), request);
  }
  if (request.path == "/securetoken.googleapis.com/v1/token" && request.method == "POST") return refresh(request);
  if (request.path == "/emulator/v1/projects/" + m_state.projectId() + "/oobCodes") {
    if (request.method == "GET") return listOobCodes();
    if (request.method == "DELETE") {
      std::lock_guard lock(m_state.lock());
      (void)m_state.db().exec("DELETE FROM oob_codes");
      return ok(Json::object());
    }
  }
  if (request.path == "/emulator/action" && request.method == "GET") return emulatorAction(request);
  return std::nullopt;
}

HttpResponse AuthService::accounts(const std::string& op, const HttpRequest& request) {
  const Json body = Json::parse(request.body, nullptr, false);
  if (!body.is_object()) return authError("INVALID_JSON");
  if (op == "signUp") return signUp(body);
  if (op == "signInWithPassword") return signIn(body);
  if (op == "lookup") return lookup(body);
  if (op == "sendOobCode") return sendOobCode(body, request.param("key"));
  if (op == "update") return update(body);
  if (op == "resetPassword") return resetPassword(body);
  if (op == "delete") return deleteAccount(body);
  return authError("OPERATION_NOT_ALLOWED");
}

std::optional<AuthService::User> AuthService::findByEmail(const std::string& email) {
  Statement st = m_state.db().prepare(
      "SELECT uid, email, password_hash, display_name, email_verified, created_ms, last_login_ms FROM users WHERE "
      "email = ?1");
  st.bind(1, normalizeEmail(email));
  if (!st.step()) return std::nullopt;
  return User{st.text(0), st.text(1), st.text(2), st.text(3), st.integer(4) != 0, st.integer(5), st.integer(6)};
}

std::optional<AuthService::User> AuthService::findByUid(const std::string& uid) {
  Statement st = m_state.db().prepare(
      "SELECT uid, email, password_hash, display_name, email_verified, created_ms, last_login_ms FROM users WHERE "
      "uid = ?1");
  st.bind(1, uid);
  if (!st.step()) return std::nullopt;
  return User{st.text(0), st.text(1), st.text(2), st.text(3), st.integer(4) != 0, st.integer(5), st.integer(6)};
}

Json AuthService::tokensFor(const User& user) {
  const std::string refreshToken = randomToken(48);
  (void)m_state.db()
      .prepare("INSERT INTO refresh_tokens(token_hash, uid) VALUES(?1, ?2)")
      .bind(1, sha256Hex(refreshToken))
      .bind(2, user.uid)
      .run();
  TokenClaims claims{user.uid, user.email, user.emailVerified, nowSeconds()};
  return Json{{"idToken", m_signer.sign(claims, nowSeconds())}, {"refreshToken", refreshToken}, {"expiresIn", "3600"}};
}

Json AuthService::userJson(const User& user) const {
  Json out{{"localId", user.uid},
           {"email", user.email},
           {"emailVerified", user.emailVerified},
           {"providerUserInfo", Json::array({{{"providerId", "password"},
                                              {"email", user.email},
                                              {"federatedId", user.email},
                                              {"rawId", user.email},
                                              {"displayName", user.displayName}}})},
           {"passwordHash", "REDACTED"},
           {"validSince", std::to_string(user.createdMs / 1000)},
           {"createdAt", std::to_string(user.createdMs)},
           {"lastLoginAt", std::to_string(user.lastLoginMs)},
           {"lastRefreshAt", formatMicros(user.lastLoginMs * 1000)}};
  if (!user.displayName.empty()) out["displayName"] = user.displayName;
  return out;
}

HttpResponse AuthService::signUp(const Json& body) {
  const std::string email = normalizeEmail(body.value("email", ""));
  const std::string password = body.value("password", "");
  if (email.empty() && password.empty()) return authError("ADMIN_ONLY_OPERATION");
  if (!plausibleEmail(email)) return authError("INVALID_EMAIL");
  if (password.empty()) return authError("MISSING_PASSWORD");
  if (password.size() < 6) return authError("WEAK_PASSWORD : Password should be at least 6 characters");
  {
    std::lock_guard lock(m_state.lock());
    if (findByEmail(email)) return authError("EMAIL_EXISTS");
  }
  const std::string hash = hashPassword(password);  // slow on purpose: outside the lock
  if (hash.empty()) return authError("INTERNAL_ERROR", 500);
  std::lock_guard lock(m_state.lock());
  if (findByEmail(email)) return authError("EMAIL_EXISTS");
  User user{newUid(), email, hash, body.value("displayName", ""), m_autoVerify, nowMillis(), nowMillis()};
  auto s = m_state.db()
               .prepare(
                   "INSERT INTO users(uid, email, password_hash, email_verified, display_name, created_ms, "
                   "last_login_ms) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)")
               .bind(1, user.uid)
               .bind(2, user.email)
               .bind(3, user.passwordHash)
               .bind(4, std::int64_t{user.emailVerified ? 1 : 0})
               .bind(5, user.displayName)
               .bind(6, user.createdMs)
               .bind(7, user.lastLoginMs)
               .run();
  if (!s) return authError("INTERNAL_ERROR", 500);
  Json out = tokensFor(user);
  out["kind"] = "identitytoolkit#SignupNewUserResponse";
  out["localId"] = user.uid;
  out["email"] = user.email;
  return ok(out);
}

HttpResponse AuthService::signIn(const Json& body) {
  const std::string email = normalizeEmail(body.value("email", ""));
  const std::string password = body.value("password", "");
  if (!plausibleEmail(email)) return authError("INVALID_EMAIL");
  if (password.empty()) return authError("MISSING_PASSWORD");
  std::optional<User> user;
  {
    std::lock_guard lock(m_state.lock());
    user = findByEmail(email);
  }
  // One answer for an unknown e-mail and a wrong password, so the form cannot probe for accounts.
  if (!user || !checkPassword(user->passwordHash, password)) return authError("INVALID_LOGIN_CREDENTIALS");
  std::lock_guard lock(m_state.lock());
  user->lastLoginMs = nowMillis();
  (void)m_state.db()
      .prepare("UPDATE users SET last_login_ms = ?1 WHERE uid = ?2")
      .bind(1, user->lastLoginMs)
      .bind(2, user->uid)
      .run();
  Json out = tokensFor(*user);
  out["kind"] = "identitytoolkit#VerifyPasswordResponse";
  out["localId"] = user->uid;
  out["email"] = user->email;
  out["displayName"] = user->displayName;
  out["registered"] = true;
  return ok(out);
}

std::optional<AuthService::User> AuthService::userFromIdToken(const Json& body, HttpResponse& error) {
  auto claims = m_signer.verify(body.value("idToken", ""), nowSeconds());
  if (!claims) {
    error = authError("INVALID_ID_TOKEN");
    return std::nullopt;
  }
  auto user = findByUid(claims->uid);
  if (!user) error = authError("USER_NOT_FOUND");
  return user;
}

HttpResponse AuthService::lookup(const Json& body) {
  std::lock_guard lock(m_state.lock());
  HttpResponse error;
  auto user = userFromIdToken(body, error);
  if (!user) return error;
  return ok(Json{{"kind", "identitytoolkit#GetAccountInfoResponse"}, {"users", Json::array({userJson(*user)})}});
}

std::string AuthService::issueOobCode(const User& user, const std::string& requestType, const std::string& apiKey,
                                      const std::string& continueUrl) {
  const std::string code = randomToken(24);
  const std::string mode = requestType == "PASSWORD_RESET" ? "resetPassword" : "verifyEmail";
  std::string link = m_baseUrl() + "/emulator/action?mode=" + mode + "&lang=en&oobCode=" + code +
                     "&apiKey=" + percentEncode(apiKey.empty() ? "fake-api-key" : apiKey);
  if (!continueUrl.empty()) link += "&continueUrl=" + percentEncode(continueUrl);
  (void)m_state.db()
      .prepare("INSERT INTO oob_codes(code, email, uid, request_type, link, created_ms) VALUES(?1, ?2, ?3, ?4, ?5, ?6)")
      .bind(1, code)
      .bind(2, user.email)
      .bind(3, user.uid)
      .bind(4, requestType)
      .bind(5, link)
      .bind(6, nowMillis())
      .run();
  std::cout << "[LocalCloud] " << (mode == "verifyEmail" ? "Verification" : "Password reset") << " link for "
            << user.email << ": " << link << std::endl;
  return code;
}

HttpResponse AuthService::sendOobCode(const Json& body, const std::string& apiKey) {
  const std::string type = body.value("requestType", "");
  const std::string continueUrl = body.value("continueUrl", "");
  std::lock_guard lock(m_state.lock());
  if (type == "VERIFY_EMAIL") {
    HttpResponse error;
    auto user = userFromIdToken(body, error);
    if (!user) return error;
    issueOobCode(*user, type, apiKey, continueUrl);
    return ok(Json{{"kind", "identitytoolkit#GetOobConfirmationCodeResponse"}, {"email", user->email}});
  }
  if (type == "PASSWORD_RESET") {
    const std::string email = normalizeEmail(body.value("email", ""));
    if (!plausibleEmail(email)) return authError("INVALID_EMAIL");
    // Same answer whether or not the account exists.
    if (auto user = findByEmail(email)) issueOobCode(*user, type, apiKey, continueUrl);
    return ok(Json{{"kind", "identitytoolkit#GetOobConfirmationCodeResponse"}, {"email", email}});
  }
  return authError("INVALID_REQ_TYPE : Unsupported request type");
}

std::optional<std::pair<AuthService::User, std::string>> AuthService::applyOobCode(
    const std::string& code, const std::optional<std::string>& newPassword, std::string& errorMessage) {
  Statement st = m_state.db().prepare("SELECT uid, request_type FROM oob_codes WHERE code = ?1");
  st.bind(1, code);
  if (!st.step()) {
    errorMessage = "INVALID_OOB_CODE";
    return std::nullopt;
  }
  const std::string uid = st.text(0);
  const std::string type = st.text(1);
  auto user = findByUid(uid);
  if (!user) {
    errorMessage = "USER_NOT_FOUND";
    return std::nullopt;
  }
  if (type == "VERIFY_EMAIL") {
    (void)m_state.db().prepare("UPDATE users SET email_verified = 1 WHERE uid = ?1").bind(1, uid).run();
    user->emailVerified = true;
  } else if (newPassword) {
    if (newPassword->size() < 6) {
      errorMessage = "WEAK_PASSWORD : Password should be at least 6 characters";
      return std::nullopt;
    }
    (void)m_state.db()
        .prepare("UPDATE users SET password_hash = ?1 WHERE uid = ?2")
        .bind(1, hashPassword(*newPassword))
        .bind(2, uid)
        .run();
    // A reset password signs out every other session.
    (void)m_state.db().prepare("DELETE FROM refresh_tokens WHERE uid = ?1").bind(1, uid).run();
  } else {
    return std::make_pair(*user, type);  // only checked, not used up
  }
  (void)m_state.db().prepare("DELETE FROM oob_codes WHERE code = ?1").bind(1, code).run();
  return std::make_pair(*user, type);
}

HttpResponse AuthService::update(const Json& body) {
  std::lock_guard lock(m_state.lock());
  if (body.contains("oobCode")) {
    std::string message;
    auto applied = applyOobCode(body.value("oobCode", ""), std::nullopt, message);
    if (!applied) return authError(message);
    if (applied->second != "VERIFY_EMAIL") return authError("INVALID_OOB_CODE");
    const User& user = applied->first;
    return ok(Json{{"kind", "identitytoolkit#SetAccountInfoResponse"},
                   {"localId", user.uid},
                   {"email", user.email},
                   {"emailVerified", true},
                   {"providerUserInfo", userJson(user)["providerUserInfo"]}});
  }
  HttpResponse error;
  auto user = userFromIdToken(body, error);
  if (!user) return error;
  if (body.contains("displayName")) {
    user->displayName = body.value("displayName", "");
    (void)m_state.db()
        .prepare("UPDATE users SET display_name = ?1 WHERE uid = ?2")
        .bind(1, user->displayName)
        .bind(2, user->uid)
        .run();
  }
  if (body.contains("password")) {
    const std::string password = body.value("password", "");
    if (password.size() < 6) return authError("WEAK_PASSWORD : Password should be at least 6 characters");
    (void)m_state.db()
        .prepare("UPDATE users SET password_hash = ?1 WHERE uid = ?2")
        .bind(1, hashPassword(password))
        .bind(2, user->uid)
        .run();
  }
  Json out{{"kind", "identitytoolkit#SetAccountInfoResponse"},
           {"localId", user->uid},
           {"email", user->email},
           {"displayName", user->displayName},
           {"emailVerified", user->emailVerified},
           {"providerUserInfo", userJson(*user)["providerUserInfo"]}};
  if (body.value("returnSecureToken", false)) out.update(tokensFor(*user));
  return ok(out);
}

HttpResponse AuthService::resetPassword(const Json& body) {
  std::lock_guard lock(m_state.lock());
  std::string message;
  std::optional<std::string> newPassword;
  if (body.contains("newPassword")) newPassword = body.value("newPassword", "");
  auto applied = applyOobCode(body.value("oobCode", ""), newPassword, message);
  if (!applied) return authError(message);
  if (applied->second != "PASSWORD_RESET") return authError("INVALID_OOB_CODE");
  return ok(Json{{"kind", "identitytoolkit#ResetPasswordResponse"},
                 {"email", applied->first.email},
                 {"requestType", "PASSWORD_RESET"}});
}

HttpResponse AuthService::deleteAccount(const Json& body) {
  std::lock_guard lock(m_state.lock());
  HttpResponse error;
  auto user = userFromIdToken(body, error);
  if (!user) return error;
  for (const char* sql : {"DELETE FROM users WHERE uid = ?1", "DELETE FROM refresh_tokens WHERE uid = ?1",
                          "DELETE FROM oob_codes WHERE uid = ?1"}) {
    (void)m_state.db().prepare(sql).bind(1, user->uid).run();
  }
  return ok(Json{{"kind", "identitytoolkit#DeleteAccountResponse"}});
}

HttpResponse AuthService::refresh(const HttpRequest& request) {
  std::string grant, token;
  const Json asJson = Json::parse(request.body, nullptr, false);
  if (asJson.is_object()) {
    grant = asJson.value("grant_type", asJson.value("grantType", ""));
    token = asJson.value("refresh_token", asJson.value("refreshToken", ""));
  } else {
    const auto form = parseForm(request.body);
    if (auto it = form.find("grant_type"); it != form.end()) grant = it->second;
    if (auto it = form.find("refresh_token"); it != form.end()) token = it->second;
  }
  if (grant != "refresh_token") return authError("INVALID_GRANT_TYPE");
  if (token.empty()) return authError("MISSING_REFRESH_TOKEN");
  std::lock_guard lock(m_state.lock());
  Statement st = m_state.db().prepare("SELECT uid FROM refresh_tokens WHERE token_hash = ?1");
  st.bind(1, sha256Hex(token));
  if (!st.step()) return authError("INVALID_REFRESH_TOKEN");
  auto user = findByUid(st.text(0));
  if (!user) return authError("USER_NOT_FOUND");
  const std::string idToken = m_signer.sign(TokenClaims{user->uid, user->email, user->emailVerified, 0}, nowSeconds());
  return ok(Json{{"id_token", idToken},
                 {"access_token", idToken},
                 {"refresh_token", token},
                 {"expires_in", "3600"},
                 {"token_type", "Bearer"},
                 {"user_id", user->uid},
                 {"project_id", m_state.projectId()}});
}

HttpResponse AuthService::listOobCodes() {
  std::lock_guard lock(m_state.lock());
  Json codes = Json::array();
  Statement st = m_state.db().prepare("SELECT email, code, link, request_type FROM oob_codes ORDER BY created_ms");
  while (st.step()) {
    codes.push_back(
        Json{{"email", st.text(0)}, {"oobCode", st.text(1)}, {"oobLink", st.text(2)}, {"requestType", st.text(3)}});
  }
  return ok(Json{{"oobCodes", codes}});
}

HttpResponse AuthService::emulatorAction(const HttpRequest& request) {
  std::lock_guard lock(m_state.lock());
  std::string message;
  std::optional<std::string> newPassword;
  if (!request.param("newPassword").empty()) newPassword = request.param("newPassword");
  auto applied = applyOobCode(request.param("oobCode"), newPassword, message);
  HttpResponse r;
  r.header("Content-Type", "text/html; charset=utf-8");
  if (!applied) {
    r.status = 400;
    r.body = "<!doctype html><title>Action failed</title><p>This link is invalid or has been used.</p>";
  } else if (applied->second == "VERIFY_EMAIL") {
    r.body = "<!doctype html><title>Email verified</title><p>Your email has been verified.</p>";
  } else {
    r.body = newPassword ? "<!doctype html><title>Password changed</title><p>Your password has been changed.</p>"
                         : "<!doctype html><title>Reset password</title><p>Add newPassword to this link to set "
                           "a new password.</p>";
  }
  return r;
}

std::optional<TokenClaims> AuthService::verifyAuthorization(const std::string& headerValue) const {
  for (const char* scheme : {"Bearer ", "Firebase "}) {
    const std::string prefix = scheme;
    if (headerValue.compare(0, prefix.size(), prefix) == 0) {
      return m_signer.verify(headerValue.substr(prefix.size()), nowSeconds());
    }
  }
  return std::nullopt;
}

}  // namespace vexlo::localcloud
