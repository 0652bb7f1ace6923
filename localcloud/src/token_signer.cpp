/*
 * Keeps a 32-byte secret on disk and uses it to sign and check HS256 JWT ID tokens, alongside
 * small base64, hex and SHA-256 helpers built on libsodium. TokenSigner::load goes through
 * loadOrCreateSecret, which initialises libsodium first, then either reads the secret file or
 * writes a fresh random one through a temporary file and a rename. sign builds header and payload
 * JSON, base64url-encodes each, joins them with a dot and appends an HMAC-SHA256 of that joined
 * text. verify splits a token at its first two dots and checks that MAC before parsing anything,
 * then checks algorithm, audience, issuer and expiry, and reads the claims by type.
 */
#include "token_signer.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "json_input.h"

namespace vexlo::localcloud {

namespace {
constexpr std::size_t kSecretBytes = 32;

// Reads exactly kSecretBytes. A shorter file or a failed read (n is -1) is reported as damaged
// rather than padded with zeros, and bytes past the first 32 are ignored.
Result<std::string> readSecret(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return makeError(std::string("Failed to read token secret: ") + std::strerror(errno));
  std::string secret(kSecretBytes, '\0');
  const ssize_t n = ::read(fd, secret.data(), secret.size());
  ::close(fd);
  if (n != static_cast<ssize_t>(kSecretBytes)) return makeError("Token secret is damaged: " + file.string());
  return secret;
}

Result<std::string> createSecret(const std::filesystem::path& file) {
  std::string secret(kSecretBytes, '\0');
  randombytes_buf(secret.data(), secret.size());
  // The secret is written to a side file, synced, then renamed, so a crash leaves either no secret
  // file or a complete one. The side file is created with mode 0600.
  const std::filesystem::path temp = file.string() + ".tmp";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return makeError(std::string("Failed to create token secret: ") + std::strerror(errno));
  // A short write counts as failure. fsync runs before the rename so the renamed file's contents
  // are already on disk.
  const bool ok = ::write(fd, secret.data(), secret.size()) == static_cast<ssize_t>(secret.size()) && ::fsync(fd) == 0;
  ::close(fd);
  if (!ok || std::rename(temp.c_str(), file.c_str()) != 0) {
    return makeError(std::string("Failed to store token secret: ") + std::strerror(errno));
  }
  return secret;
}
}  // namespace

std::string base64UrlEncode(const std::string& bytes) {
  // The encoded length includes a terminating NUL, so the buffer is one byte longer than the text.
  // The strlen resize trims it back to the text.
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  out.resize(std::strlen(out.c_str()));
  return out;
}

std::string base64Encode(const std::string& bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(std::strlen(out.c_str()));
  return out;
}

std::optional<std::string> base64UrlDecode(const std::string& text) {
  // Decoded bytes are never longer than the text, so text.size() bounds the buffer and len gives
  // the real size. Padding, or any character outside the URL-safe alphabet, makes the decode fail
  // and returns nullopt.
  std::string out(text.size(), '\0');
  std::size_t len = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &len, nullptr, sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0) {
    return std::nullopt;
  }
  out.resize(len);
  return out;
}

// Example: 32 random bytes encode to 43 characters, since there is no padding.
std::string randomToken(std::size_t bytes) {
  std::string raw(bytes, '\0');
  randombytes_buf(raw.data(), raw.size());
  return base64UrlEncode(raw);
}

std::string sha256Hex(const std::string& data) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(data.data()), data.size());
  char hex[crypto_hash_sha256_BYTES * 2 + 1];
  // The buffer holds 64 hex digits plus the NUL that sodium_bin2hex writes, and the std::string is
  // built up to that NUL.
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

Result<std::string> loadOrCreateSecret(const std::filesystem::path& secretFile) {
  // libsodium must be initialised before randombytes_buf and the hash calls that the secret and
  // the tokens rely on.
  if (sodium_init() < 0) return makeError("Failed to initialise libsodium");
  std::error_code ec;
  // An existing file is only read, never replaced. A damaged secret therefore returns an error
  // instead of a new key, because a new key would make every token signed with the old key fail
  // verify.
  auto secret = std::filesystem::exists(secretFile, ec) ? readSecret(secretFile) : createSecret(secretFile);
  if (!secret) return makeError(secret.error());
  ::chmod(secretFile.c_str(), 0600);
  return secret;
}

Result<TokenSigner> TokenSigner::load(const std::filesystem::path& secretFile, std::string projectId) {
  auto secret = loadOrCreateSecret(secretFile);
  if (!secret) return makeError(secret.error());
  return TokenSigner(std::move(secret.value()), std::move(projectId));
}

std::string hexEncode(const std::string& bytes) {
  // sodium_bin2hex writes a NUL after the digits, and pop_back removes that extra byte. For
  // example, 3 bytes give 6 digits.
  std::string out(bytes.size() * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  out.pop_back();
  return out;
}

// Each call keys a fresh HMAC state with the whole secret. The result is the raw 32-byte tag, not
// text.
std::string TokenSigner::mac(const std::string& data) const {
  std::string out(crypto_auth_hmacsha256_BYTES, '\0');
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(m_secret.data()), m_secret.size());
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(data.data()), data.size());
  crypto_auth_hmacsha256_final(&state, reinterpret_cast<unsigned char*>(out.data()));
  return out;
}

std::string TokenSigner::sign(const TokenClaims& claims, std::int64_t now, std::int64_t lifetime) const {
  const Json header{{"alg", "HS256"}, {"typ", "JWT"}};
  // auth_time keeps the sign-in time the claims carry, so a refreshed token still reports the
  // original sign-in. A zero issuedAt falls back to now.
  const Json payload{
      {"iss", "https://securetoken.google.com/" + m_projectId},
      {"aud", m_projectId},
      {"auth_time", claims.issuedAt ? claims.issuedAt : now},
      {"user_id", claims.uid},
      {"sub", claims.uid},
      {"iat", now},
      {"exp", now + lifetime},
      {"email", claims.email},
      {"email_verified", claims.emailVerified},
      {"firebase", {{"identities", {{"email", Json::array({claims.email})}}}, {"sign_in_provider", "password"}}}};
  // The MAC covers exactly the encoded text before the second dot, so verify can recompute it from
  // the token without re-serialising any JSON.
  const std::string signingInput = base64UrlEncode(header.dump()) + "." + base64UrlEncode(payload.dump());
  return signingInput + "." + base64UrlEncode(mac(signingInput));
}

std::optional<TokenClaims> TokenSigner::verify(const std::string& token, std::int64_t now) const {
  const std::size_t first = token.find('.');
  // With no first dot, npos carries through, so the single check below rejects it. A third dot
  // stays in the signature text, and decoding then fails because '.' is not in the alphabet.
  const std::size_t second = first == std::string::npos ? first : token.find('.', first + 1);
  if (second == std::string::npos) return std::nullopt;
  const std::string signingInput = token.substr(0, second);
  auto signature = base64UrlDecode(token.substr(second + 1));
  // The signature is checked before any JSON is parsed. The size check comes first because
  // sodium_memcmp reads expected.size() bytes from both buffers, and it compares without stopping
  // at the first differing byte.
  const std::string expected = mac(signingInput);
  if (!signature || signature->size() != expected.size() ||
      sodium_memcmp(signature->data(), expected.data(), expected.size()) != 0) {
    return std::nullopt;
  }
  auto header = base64UrlDecode(token.substr(0, first));
  auto payloadText = base64UrlDecode(token.substr(first + 1, second - first - 1));
  if (!header || !payloadText) return std::nullopt;
  // With exceptions disabled, bad JSON parses to a discarded value, which fails the is_object
  // checks below.
  const Json h = Json::parse(*header, nullptr, false);
  const Json p = Json::parse(*payloadText, nullptr, false);
  // Only HS256 is accepted, so a header naming any other algorithm is refused even when the MAC
  // matches.
  if (!h.is_object() || h.value("alg", Json()) != "HS256" || !p.is_object()) return std::nullopt;
  if (p.value("aud", Json()) != m_projectId ||
      p.value("iss", Json()) != "https://securetoken.google.com/" + m_projectId) {
    return std::nullopt;
  }
  // exp is exclusive. With exp 1000, a token is refused at now 1000 and accepted at now 999. A
  // missing or non-integer exp is also refused.
  if (!p.contains("exp") || !p["exp"].is_number_integer() || p["exp"].get<std::int64_t>() <= now) return std::nullopt;
  TokenClaims claims;
  // Only this server signs, but a payload is still read by type.
  FieldReader fields(p);
  claims.uid = fields.text("sub");
  claims.email = fields.text("email");
  claims.emailVerified = fields.flag("email_verified");
  // A missing auth_time becomes 0, which sign replaces with the signing time when the claims are
  // signed again.
  claims.issuedAt = fields.integer("auth_time").value_or(0);
  if (!fields.ok()) return std::nullopt;
  claims.expiresAt = p["exp"].get<std::int64_t>();
  // A token without a subject is refused even when every other check has passed.
  if (claims.uid.empty()) return std::nullopt;
  return claims;
}

}  // namespace vexlo::localcloud
