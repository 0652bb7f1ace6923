/*
 * Serves e-mail and password accounts over HTTP: handle routes the identity-toolkit, secure-token
 * and emulator paths, and accounts parses a JSON body and hands a FieldReader to one handler per
 * operation. Users, hashed refresh tokens and one-time e-mail codes live in the database of the
 * shared CloudState, and every statement runs while m_state.lock() is held. Password hashing is
 * slow, so handlers hash before taking the lock and then re-check under it anything another
 * request could have changed in the meantime. tokensFor issues an ID token and a refresh token
 * together; refresh trades a refresh token for a new ID token; revokeSessions ends both kinds at
 * once.
 */
#include "auth_service.h"

#include <algorithm>
#include <cctype>
#include <iostream>

#include <sodium.h>

#include "http_types.h"
#include "json_input.h"
#include "password_hash.h"
#include "timestamp.h"

namespace vexlo::localcloud {

namespace {

constexpr std::int64_t kResetCodeLifetimeMs = 60LL * 60 * 1000;            // one hour
constexpr std::int64_t kVerifyCodeLifetimeMs = 3LL * 24 * 60 * 60 * 1000;  // three days

// Any type other than PASSWORD_RESET gets the three-day lifetime, so VERIFY_EMAIL and any
// unexpected stored type are treated alike.
std::int64_t lifetimeOf(const std::string& requestType) {
  return requestType == "PASSWORD_RESET" ? kResetCodeLifetimeMs : kVerifyCodeLifetimeMs;
}

// The error code repeats the HTTP status, and the message appears twice, once at the top and once
// in the errors array; for example, authError("EMAIL_EXISTS") answers 400 with code 400.
HttpResponse authError(const std::string& message, int status = 400) {
  const Json body{{"error",
                   {{"code", status},
                    {"message", message},
                    {"errors", Json::array({{{"message", message}, {"reason", "invalid"}, {"domain", "global"}}})}}}};
  return jsonResponse(status, body.dump());
}

HttpResponse ok(const Json& body) { return jsonResponse(200, body.dump()); }

// Prefixes FieldReader's own description of the member that failed, so the client sees which
// member had the wrong type.
HttpResponse badRequest(const FieldReader& body) { return authError("INVALID_ARGUMENT : " + body.error()); }

std::string normalizeEmail(std::string email) {
  std::transform(email.begin(), email.end(), email.begin(), [](unsigned char c) { return std::tolower(c); });
  return email;
}

// Requires exactly one '@' with at least one byte on each side, no space, and fewer than 320
// bytes; "a@b" passes, while "@b", "a@" and "a@b@c" fail. A domain without a dot is accepted.
bool plausibleEmail(const std::string& email) {
  const std::size_t at = email.find('@');
  return at != std::string::npos && at > 0 && at + 1 < email.size() && email.find('@', at + 1) == std::string::npos &&
         email.find(' ') == std::string::npos && email.size() < 320;
}

// Keeps the first 28 alphanumeric bytes of a random token. If fewer turn up, it pads from
// kAlphabet by position: with 20 kept, it appends kAlphabet[20..27], "UVWXYZab".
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

AuthService::AuthService(CloudState& state, const TokenSigner& signer, AuthOptions options)
    : m_state(state), m_signer(signer), m_options(std::move(options)) {
  // The clock counts microseconds; installing a default here lets every later call to
  // m_options.clock() go ahead without a null check.
  if (!m_options.clock) m_options.clock = wallClockMicros;
}

// Integer division truncates, so a call at 2,999,999 µs gives 2 s and 2,999 ms.
std::int64_t AuthService::nowSeconds() const { return m_options.clock() / 1000000; }
std::int64_t AuthService::nowMillis() const { return m_options.clock() / 1000; }

// An empty secret turns admin access off. The length check must come first, because sodium_memcmp
// compares exactly expected.size() bytes and takes the same time whatever the contents.
bool AuthService::isAdmin(const HttpRequest& request) const {
  const std::string& secret = m_options.adminSecret;
  const std::string header = request.header("Authorization");
  const std::string expected = "Bearer " + secret;
  return !secret.empty() && header.size() == expected.size() &&
         sodium_memcmp(header.data(), expected.data(), expected.size()) == 0;
}

// Returns nullopt for any path it does not own, so the caller can route the request elsewhere; an
// admin call to oobCodes with a method other than GET or DELETE also ends there.
std::optional<HttpResponse> AuthService::handle(const HttpRequest& request) {
  static const std::string kAccounts = "/identitytoolkit.googleapis.com/v1/accounts:";
  // rfind(prefix, 0) == 0 is a starts-with test; what follows the colon is the operation, for
  // example "signUp" from ".../accounts:signUp".
  if (request.path.rfind(kAccounts, 0) == 0 && request.method == "POST") {
    return accounts(request.path.substr(kAccounts.size()), request);
  }
  if (request.path == "/securetoken.googleapis.com/v1/token" && request.method == "POST") return refresh(request);
  if (request.path == "/emulator/v1/projects/" + m_state.projectId() + "/oobCodes") {
    // The codes let anyone holding them take over an account: only the host may list them.
    if (!isAdmin(request))
      return authError("PERMISSION_DENIED : The out-of-band code listing needs the admin secret", 403);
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

// A body that does not parse, or parses to something other than an object, is refused before any
// handler runs; an unknown operation keeps the OPERATION_NOT_ALLOWED answer.
HttpResponse AuthService::accounts(const std::string& op, const HttpRequest& request) {
  const auto parsed = parseJsonBounded(request.body);
  if (!parsed || !parsed->is_object()) return authError("INVALID_JSON");
  FieldReader body(*parsed);
  // Each handler reads every member it uses before it acts, and answers a
  // member of the wrong type with badRequest(body) instead.
  HttpResponse answer = authError("OPERATION_NOT_ALLOWED");
  if (op == "signUp") {
    answer = signUp(body);
  } else if (op == "signInWithPassword") {
    answer = signIn(body);
  } else if (op == "lookup") {
    answer = lookup(body);
  } else if (op == "sendOobCode") {
    // The "key" query parameter is the API key that issueOobCode writes into the action link.
    answer = sendOobCode(body, request.param("key"));
  } else if (op == "update") {
    answer = update(body);
  } else if (op == "resetPassword") {
    answer = resetPassword(body);
  } else if (op == "delete") {
    answer = deleteAccount(body);
  }
  return answer;
}

// Reads only the first row, and the column order must match the SELECT lists in findByEmail and
// findByUid. Every caller in this file holds m_state.lock() while it runs.
std::optional<AuthService::User> AuthService::readUser(Statement& query) {
  if (!query.step()) return std::nullopt;
  return User{query.text(0),         query.text(1),    query.text(2),    query.text(3),
              query.integer(4) != 0, query.integer(5), query.integer(6), query.integer(7)};
}

std::optional<AuthService::User> AuthService::findByEmail(const std::string& email) {
  Statement st = m_state.db().prepare(
      "SELECT uid, email, password_hash, display_name, email_verified, created_ms, last_login_ms, valid_since_s FROM "
      "users WHERE email = ?1");
  // Normalizing again here means callers may pass an address in any case.
  st.bind(1, normalizeEmail(email));
  return readUser(st);
}

std::optional<AuthService::User> AuthService::findByUid(const std::string& uid) {
  Statement st = m_state.db().prepare(
      "SELECT uid, email, password_hash, display_name, email_verified, created_ms, last_login_ms, valid_since_s FROM "
      "users WHERE uid = ?1");
  st.bind(1, uid);
  return readUser(st);
}

// ID tokens issued in an earlier second now fail the issuedAt < validSinceS test in
// withSignedInUser, and refresh answers TOKEN_EXPIRED for the revoked refresh tokens. A token
// issued in the same second is not older and stays accepted, which is what update's
// returnSecureToken relies on right after a password change.
void AuthService::revokeSessions(const std::string& uid) {
  (void)m_state.db()
      .prepare("UPDATE users SET valid_since_s = ?1 WHERE uid = ?2")
      .bind(1, nowSeconds())
      .bind(2, uid)
      .run();
  (void)m_state.db().prepare("UPDATE refresh_tokens SET revoked = 1 WHERE uid = ?1").bind(1, uid).run();
}

// Only the SHA-256 hex of the refresh token is stored, so the raw token exists only in this
// response. The caller must hold the lock because of the INSERT.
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

// passwordHash is always the literal "REDACTED". validSince is in seconds and falls back to the
// creation time when the stored value is zero: createdMs 5000 gives "5". lastRefreshAt is
// formatted from microseconds, so the milliseconds are scaled up by 1000.
Json AuthService::userJson(const User& user) const {
  Json providerInfo{
      {"providerId", "password"}, {"email", user.email}, {"federatedId", user.email}, {"rawId", user.email}};
  if (!user.displayName.empty()) providerInfo["displayName"] = user.displayName;
  Json out{{"localId", user.uid},
           {"email", user.email},
           {"emailVerified", user.emailVerified},
           {"providerUserInfo", Json::array({providerInfo})},
           {"passwordHash", "REDACTED"},
           {"validSince", std::to_string(user.validSinceS ? user.validSinceS : user.createdMs / 1000)},
           {"createdAt", std::to_string(user.createdMs)},
           {"lastLoginAt", std::to_string(user.lastLoginMs)},
           {"lastRefreshAt", formatMicros(user.lastLoginMs * 1000)}};
  if (!user.displayName.empty()) out["displayName"] = user.displayName;
  return out;
}

HttpResponse AuthService::signUp(FieldReader& body) {
  const std::string email = normalizeEmail(body.text("email"));
  const std::string password = body.text("password");
  const std::string displayName = body.text("displayName");
  if (!body.ok()) return badRequest(body);
  // With neither an e-mail nor a password, the request would be an anonymous sign-up, which this
  // service refuses.
  if (email.empty() && password.empty()) return authError("ADMIN_ONLY_OPERATION");
  if (!plausibleEmail(email)) return authError("INVALID_EMAIL");
  if (password.empty()) return authError("MISSING_PASSWORD");
  if (password.size() < 6) return authError("WEAK_PASSWORD : Password should be at least 6 characters");
  {
    // A quick check so a duplicate address is refused before the slow hash is spent on it.
    std::lock_guard lock(m_state.lock());
    if (findByEmail(email)) return authError("EMAIL_EXISTS");
  }
  const std::string hash = hashPassword(password);  // slow on purpose: outside the lock
  if (hash.empty()) return authError("INTERNAL_ERROR", 500);
  std::lock_guard lock(m_state.lock());
  // Checked again, because another sign-up may have taken the address while the lock was released
  // for hashing.
  if (findByEmail(email)) return authError("EMAIL_EXISTS");
  User user{newUid(), email, hash, displayName, m_options.autoVerify, nowMillis(), nowMillis()};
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
  // A failed INSERT returns before tokensFor, so no refresh token is stored for a user who does
  // not exist.
  if (!s) return authError("INTERNAL_ERROR", 500);
  Json out = tokensFor(user);
  out["kind"] = "identitytoolkit#SignupNewUserResponse";
  out["localId"] = user.uid;
  out["email"] = user.email;
  return ok(out);
}

// The lock is held only for the lookup and then for the login-time update; checkPassword runs
// between the two with no lock held.
HttpResponse AuthService::signIn(FieldReader& body) {
  const std::string email = normalizeEmail(body.text("email"));
  const std::string password = body.text("password");
  if (!body.ok()) return badRequest(body);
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

// The signature and expiry are checked before the lock is taken. act then runs under the lock, so
// its statements need no locking of their own. It receives a copy of the row, and changes to that
// copy reach the database only through act's own UPDATEs.
HttpResponse AuthService::withSignedInUser(const std::string& idToken, const std::function<HttpResponse(User&)>& act) {
  auto claims = m_signer.verify(idToken, nowSeconds());
  if (!claims) return authError("INVALID_ID_TOKEN");
  std::lock_guard lock(m_state.lock());
  auto user = findByUid(claims->uid);
  if (!user) return authError("USER_NOT_FOUND");
  // Signed in before the password changed: the SDK signs such a session out.
  if (claims->issuedAt < user->validSinceS) return authError("TOKEN_EXPIRED");
  return act(*user);
}

HttpResponse AuthService::lookup(FieldReader& body) {
  const std::string idToken = body.text("idToken");
  if (!body.ok()) return badRequest(body);
  return withSignedInUser(idToken, [this](User& user) {
    return ok(Json{{"kind", "identitytoolkit#GetAccountInfoResponse"}, {"users", Json::array({userJson(user)})}});
  });
}

// The caller holds the lock. Any type other than PASSWORD_RESET produces a verifyEmail link, and
// an empty API key is replaced in the link by the fixed placeholder key.
std::string AuthService::issueOobCode(const User& user, const std::string& requestType, const std::string& apiKey,
                                      const std::string& continueUrl) {
  const std::string code = randomToken(24);
  const std::string mode = requestType == "PASSWORD_RESET" ? "resetPassword" : "verifyEmail";
  std::string link = m_options.baseUrl() + "/emulator/action?mode=" + mode + "&lang=en&oobCode=" + code +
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
  if (m_options.printActionLinks) {
    std::cout << "[LocalCloud] " << (mode == "verifyEmail" ? "Verification" : "Password reset") << " link for "
              << user.email << ": " << link << std::endl;
  }
  return code;
}

// Every member is read before the request type is examined. VERIFY_EMAIL needs a valid ID token
// and sends to the token's own address, ignoring the email member; PASSWORD_RESET uses the email
// member and needs no token.
HttpResponse AuthService::sendOobCode(FieldReader& body, const std::string& apiKey) {
  const std::string type = body.text("requestType");
  const std::string continueUrl = body.text("continueUrl");
  const std::string idToken = body.text("idToken");
  const std::string email = normalizeEmail(body.text("email"));
  if (!body.ok()) return badRequest(body);
  if (type == "VERIFY_EMAIL") {
    return withSignedInUser(idToken, [&](User& user) {
      issueOobCode(user, type, apiKey, continueUrl);
      return ok(Json{{"kind", "identitytoolkit#GetOobConfirmationCodeResponse"}, {"email", user.email}});
    });
  }
  if (type == "PASSWORD_RESET") {
    if (!plausibleEmail(email)) return authError("INVALID_EMAIL");
    std::lock_guard lock(m_state.lock());
    // Same answer whether or not the account exists.
    if (auto user = findByEmail(email)) issueOobCode(*user, type, apiKey, continueUrl);
    return ok(Json{{"kind", "identitytoolkit#GetOobConfirmationCodeResponse"}, {"email", email}});
  }
  return authError("INVALID_REQ_TYPE : Unsupported request type");
}

// Spends the slow hash outside the lock only on a code that exists right now and a password of at
// least 6 bytes; otherwise it returns nullopt. It does not check the code's age or type, since
// applyOobCode checks both again under the lock. With "abc" as the password it returns nullopt,
// and applyOobCode then answers WEAK_PASSWORD.
std::optional<std::string> AuthService::hashForLiveCode(const std::string& code,
                                                        const std::optional<std::string>& newPassword) {
  if (!newPassword || newPassword->size() < 6 || code.empty()) return std::nullopt;
  {
    std::lock_guard lock(m_state.lock());
    Statement st = m_state.db().prepare("SELECT 1 FROM oob_codes WHERE code = ?1");
    st.bind(1, code);
    if (!st.step()) return std::nullopt;
  }
  return hashPassword(*newPassword);
}

// The caller must hold the lock. A VERIFY_EMAIL code marks the address verified and is used up. A
// reset code with a new password stores the new hash, marks the address verified, revokes every
// session and is used up. A reset code with no password is only checked and stays stored.
std::optional<std::pair<AuthService::User, std::string>> AuthService::applyOobCode(
    const std::string& code, const std::optional<std::string>& newPassword,
    const std::optional<std::string>& newPasswordHash, std::string& errorMessage) {
  Statement st = m_state.db().prepare("SELECT uid, request_type, created_ms FROM oob_codes WHERE code = ?1");
  st.bind(1, code);
  if (code.empty() || !st.step()) {
    errorMessage = "INVALID_OOB_CODE";
    return std::nullopt;
  }
  const std::string uid = st.text(0);
  const std::string type = st.text(1);
  // Expiry example: a reset code with created_ms 1000, read at 3,601,001, is 3,600,001 ms old,
  // more than one hour, so it is deleted and reported as expired.
  if (nowMillis() - st.integer(2) > lifetimeOf(type)) {
    (void)m_state.db().prepare("DELETE FROM oob_codes WHERE code = ?1").bind(1, code).run();
    errorMessage = "EXPIRED_OOB_CODE";
    return std::nullopt;
  }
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
    // Without a precomputed hash (hashForLiveCode refused it), it hashes here while the caller's
    // lock is held.
    const std::string hash = newPasswordHash ? *newPasswordHash : hashPassword(*newPassword);
    if (hash.empty()) {
      errorMessage = "INTERNAL_ERROR";  // keep the old password and the code rather than store no password
      return std::nullopt;
    }
    // The code came by e-mail, so following it also proves the address.
    (void)m_state.db()
        .prepare("UPDATE users SET password_hash = ?1, email_verified = 1 WHERE uid = ?2")
        .bind(1, hash)
        .bind(2, uid)
        .run();
    revokeSessions(uid);
  } else {
    return std::make_pair(*user, type);  // only checked, not used up
  }
  (void)m_state.db().prepare("DELETE FROM oob_codes WHERE code = ?1").bind(1, code).run();
  return std::make_pair(*user, type);
}

// Every member is read first. The mere presence of oobCode selects the code branch, so an empty
// oobCode fails there with INVALID_OOB_CODE instead of falling through to a profile update.
HttpResponse AuthService::update(FieldReader& body) {
  const std::string oobCode = body.text("oobCode");
  const std::string idToken = body.text("idToken");
  const std::optional<std::string> displayName =
      body.has("displayName") ? std::optional(body.text("displayName")) : std::nullopt;
  const std::optional<std::string> password =
      body.has("password") ? std::optional(body.text("password")) : std::nullopt;
  const bool returnSecureToken = body.flag("returnSecureToken");
  if (!body.ok()) return badRequest(body);
  if (body.has("oobCode")) {
    std::lock_guard lock(m_state.lock());
    std::string message;
    // No password is passed, so a reset code is only checked, not used up, and is then refused on
    // the line below.
    auto applied = applyOobCode(oobCode, std::nullopt, std::nullopt, message);
    if (!applied) return authError(message);
    if (applied->second != "VERIFY_EMAIL") return authError("INVALID_OOB_CODE");
    const User& user = applied->first;
    return ok(Json{{"kind", "identitytoolkit#SetAccountInfoResponse"},
                   {"localId", user.uid},
                   {"email", user.email},
                   {"emailVerified", true},
                   {"providerUserInfo", userJson(user)["providerUserInfo"]}});
  }
  const bool newEmail = body.has("email");
  // Hashing is slow on purpose: done before the state lock is taken, and only for a caller whose
  // token carries a valid signature.
  std::optional<std::string> newHash;
  // The hash is skipped when an address change is also requested, because that request is refused
  // anyway; it is also skipped for a short password or an invalid token.
  if (password && password->size() >= 6 && !newEmail && m_signer.verify(idToken, nowSeconds())) {
    newHash = hashPassword(*password);
  }
  return withSignedInUser(idToken, [&](User& user) {
    // As on a project that protects against e-mail enumeration: an address
    // changes only through a verified link, which nothing here sends.
    if (newEmail) return authError("OPERATION_NOT_ALLOWED : Please verify the new email before changing email.");
    // The order matters: the address change is refused first, so nothing is written when an
    // address change comes together with other members.
    if (password && password->size() < 6) return authError("WEAK_PASSWORD : Password should be at least 6 characters");
    // No hash (the token expired between the two checks) or a failed one: change nothing rather than
    // store a password nobody can sign in with.
    if (password && (!newHash || newHash->empty())) return authError("INTERNAL_ERROR", 500);
    if (displayName) {
      user.displayName = *displayName;
      (void)m_state.db()
          .prepare("UPDATE users SET display_name = ?1 WHERE uid = ?2")
          .bind(1, user.displayName)
          .bind(2, user.uid)
          .run();
    }
    if (password) {
      (void)m_state.db()
          .prepare("UPDATE users SET password_hash = ?1 WHERE uid = ?2")
          .bind(1, *newHash)
          .bind(2, user.uid)
          .run();
      revokeSessions(user.uid);
    }
    Json out{{"kind", "identitytoolkit#SetAccountInfoResponse"},
             {"localId", user.uid},
             {"email", user.email},
             {"displayName", user.displayName},
             {"emailVerified", user.emailVerified},
             {"providerUserInfo", userJson(user)["providerUserInfo"]}};
    // The tokens are merged into the response; after a password change they are issued in the same
    // second as the revocation and still pass withSignedInUser.
    if (returnSecureToken) out.update(tokensFor(user));
    return ok(out);
  });
}

// Without newPassword, a live reset code is only checked and its address returned, so a client can
// confirm a code before asking for a password.
HttpResponse AuthService::resetPassword(FieldReader& body) {
  const std::string oobCode = body.text("oobCode");
  std::optional<std::string> newPassword;
  if (body.has("newPassword")) newPassword = body.text("newPassword");
  if (!body.ok()) return badRequest(body);
  const auto newHash = hashForLiveCode(oobCode, newPassword);
  std::lock_guard lock(m_state.lock());
  std::string message;
  auto applied = applyOobCode(oobCode, newPassword, newHash, message);
  if (!applied) return authError(message);
  // A verification code sent here is still applied and used up by applyOobCode before this check
  // refuses it.
  if (applied->second != "PASSWORD_RESET") return authError("INVALID_OOB_CODE");
  return ok(Json{{"kind", "identitytoolkit#ResetPasswordResponse"},
                 {"email", applied->first.email},
                 {"requestType", "PASSWORD_RESET"}});
}

// Removes the user row, its refresh tokens and its pending codes; ID tokens that are still valid
// are then answered USER_NOT_FOUND by withSignedInUser.
HttpResponse AuthService::deleteAccount(FieldReader& body) {
  const std::string idToken = body.text("idToken");
  if (!body.ok()) return badRequest(body);
  return withSignedInUser(idToken, [this](User& user) {
    for (const char* sql : {"DELETE FROM users WHERE uid = ?1", "DELETE FROM refresh_tokens WHERE uid = ?1",
                            "DELETE FROM oob_codes WHERE uid = ?1"}) {
      (void)m_state.db().prepare(sql).bind(1, user.uid).run();
    }
    return ok(Json{{"kind", "identitytoolkit#DeleteAccountResponse"}});
  });
}

HttpResponse AuthService::refresh(const HttpRequest& request) {
  std::string grant, token;
  // Accepts either a JSON object or a form-encoded body; for JSON the snake_case key is read
  // first, with the camelCase key's value passed as the fallback.
  const auto asJson = request.body.starts_with("{") ? parseJsonBounded(request.body) : std::nullopt;
  if (asJson && asJson->is_object()) {
    FieldReader body(*asJson);
    grant = body.text("grant_type", body.text("grantType"));
    token = body.text("refresh_token", body.text("refreshToken"));
    if (!body.ok()) return badRequest(body);
  } else {
    const auto form = parseForm(request.body);
    if (auto it = form.find("grant_type"); it != form.end()) grant = it->second;
    if (auto it = form.find("refresh_token"); it != form.end()) token = it->second;
  }
  if (grant != "refresh_token") return authError("INVALID_GRANT_TYPE");
  if (token.empty()) return authError("MISSING_REFRESH_TOKEN");
  std::lock_guard lock(m_state.lock());
  Statement st = m_state.db().prepare("SELECT uid, revoked FROM refresh_tokens WHERE token_hash = ?1");
  st.bind(1, sha256Hex(token));
  if (!st.step()) return authError("INVALID_REFRESH_TOKEN");
  // A revoked token is deleted the first time it is presented, so a second attempt gets
  // INVALID_REFRESH_TOKEN instead.
  if (st.integer(1) != 0) {
    // Once is enough for the SDK to sign the session out.
    (void)m_state.db().prepare("DELETE FROM refresh_tokens WHERE token_hash = ?1").bind(1, sha256Hex(token)).run();
    return authError("TOKEN_EXPIRED");
  }
  auto user = findByUid(st.text(0));
  if (!user) return authError("USER_NOT_FOUND");
  const std::string idToken = m_signer.sign(TokenClaims{user->uid, user->email, user->emailVerified, 0}, nowSeconds());
  // The refresh token is returned unchanged, not rotated, and stays valid for the next call.
  return ok(Json{{"id_token", idToken},
                 {"access_token", idToken},
                 {"refresh_token", token},
                 {"expires_in", "3600"},
                 {"token_type", "Bearer"},
                 {"user_id", user->uid},
                 {"project_id", m_state.projectId()}});
}

// An unbound ?1 is NULL, so with no e-mail given every code is listed in creation order. Expired
// codes are skipped here but are deleted only when applyOobCode reads them.
std::vector<PendingAction> AuthService::pendingActions(const std::optional<std::string>& email) {
  std::lock_guard lock(m_state.lock());
  std::vector<PendingAction> out;
  Statement st = m_state.db().prepare(
      "SELECT email, code, link, request_type, created_ms FROM oob_codes WHERE ?1 IS NULL OR email = ?1 "
      "ORDER BY created_ms");
  if (email) st.bind(1, normalizeEmail(*email));
  while (st.step()) {
    PendingAction action{st.text(0), st.text(3), st.text(1), st.text(2), st.integer(4) + lifetimeOf(st.text(3))};
    if (action.expiresAtMs >= nowMillis()) out.push_back(std::move(action));
  }
  return out;
}

// The list omits each code's expiry time; it is reached only through the admin-checked route in
// handle.
HttpResponse AuthService::listOobCodes() {
  Json codes = Json::array();
  for (const auto& a : pendingActions(std::nullopt)) {
    codes.push_back(
        Json{{"email", a.email}, {"oobCode", a.oobCode}, {"oobLink", a.link}, {"requestType", a.requestType}});
  }
  return ok(Json{{"oobCodes", codes}});
}

// The action link is followed with GET, and the new password comes as a query parameter; an empty
// value counts as absent, so a reset code is then only checked and stays usable. The page text is
// fixed and never echoes the request, and the Content-Security-Policy header forbids any script or
// resource on it.
HttpResponse AuthService::emulatorAction(const HttpRequest& request) {
  std::optional<std::string> newPassword;
  if (!request.param("newPassword").empty()) newPassword = request.param("newPassword");
  const auto newHash = hashForLiveCode(request.param("oobCode"), newPassword);
  std::lock_guard lock(m_state.lock());
  std::string message;
  auto applied = applyOobCode(request.param("oobCode"), newPassword, newHash, message);
  HttpResponse r;
  r.header("Content-Type", "text/html; charset=utf-8");
  r.header("X-Content-Type-Options", "nosniff");
  r.header("Content-Security-Policy", "default-src 'none'");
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

// The scheme match is case-sensitive and must be followed by exactly one space; a header with any
// other form returns nullopt without verifying anything.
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
