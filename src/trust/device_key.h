#pragma once
// A phone's device key: an ECDSA P-256 public key, the kind every phone
// browser makes with WebCrypto. Stored and compared as its SPKI DER bytes;
// named by its key id, the SHA-256 of those bytes in base64url.

#include <string>
#include <string_view>

#include "base/result.h"

namespace vexlo::trust {

// Reads a public key given as base64 or base64url of the SPKI DER (what
// WebCrypto exports as "spki"), of the raw uncompressed point (65 bytes
// starting 0x04, WebCrypto's "raw"), or as a PEM "PUBLIC KEY" block (what
// `openssl ec -pubout` writes). Anything but a valid P-256 point is refused.
// Returns the SPKI DER bytes.
Result<std::string> parsePublicKey(std::string_view text);

// base64url (no padding) of SHA-256 over the SPKI DER bytes.
std::string keyIdOf(std::string_view spki);

// A short form for people to compare on two screens: the first 8 bytes of the
// key id's SHA-256 in upper-case hex, in groups of four ("A1B2-C3D4-E5F6-0718").
std::string fingerprintOf(std::string_view spki);

// True when `signature` (64 bytes r||s as WebCrypto gives, or DER as OpenSSL
// gives) is a valid ECDSA P-256 SHA-256 signature of `message` by `spki`.
bool verifySignature(std::string_view spki, std::string_view message, std::string_view signature);

}  // namespace vexlo::trust
