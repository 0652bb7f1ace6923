#pragma once
// ID tokens: JWTs signed HS256 with a per-install secret that lives in the
// data directory, readable by its owner only.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/json.h"
#include "base/result.h"

namespace vexlo::localcloud {

struct TokenClaims {
  std::string uid;
  std::string email;
  bool emailVerified = false;
  std::int64_t issuedAt = 0;
  std::int64_t expiresAt = 0;  // seconds since the epoch
};

class TokenSigner {
 public:
  // Reads the secret, or creates it (0600) when there is none.
  static Result<TokenSigner> load(const std::filesystem::path& secretFile, std::string projectId);
  std::string sign(const TokenClaims& claims, std::int64_t nowSeconds, std::int64_t lifetimeSeconds = 3600) const;
  // Signature, issuer, audience and expiry checked.
  std::optional<TokenClaims> verify(const std::string& token, std::int64_t nowSeconds) const;

 private:
  TokenSigner(std::string secret, std::string projectId)
      : m_secret(std::move(secret)), m_projectId(std::move(projectId)) {}
  std::string mac(const std::string& data) const;
  std::string m_secret;
  std::string m_projectId;
};

std::string base64UrlEncode(const std::string& bytes);
std::optional<std::string> base64UrlDecode(const std::string& text);
std::string base64Encode(const std::string& bytes);
std::string randomToken(std::size_t bytes);  // url-safe text
std::string sha256Hex(const std::string& data);
std::string hexEncode(const std::string& bytes);
// Reads a 32-byte secret, or creates one readable by its owner only.
Result<std::string> loadOrCreateSecret(const std::filesystem::path& secretFile);

}  // namespace vexlo::localcloud
