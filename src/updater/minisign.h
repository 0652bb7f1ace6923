#pragma once
// minisign's key and signature files, checked with libsodium. A signature
// file holds an Ed25519 signature of the file, either of its bytes ("Ed",
// minisign's legacy form) or of their BLAKE2b-512 hash ("ED", the default
// since minisign 0.10), and a second signature over that one plus the
// trusted comment, so the comment cannot be changed either.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace vexlo::updater {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
  KeyId keyId{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  bool prehashed = false;  // "ED": the signed message is BLAKE2b-512 of the file
  KeyId keyId{};
  std::array<std::uint8_t, 64> fileSignature{};
  std::string trustedComment;  // without the "trusted comment: " prefix
  std::array<std::uint8_t, 64> commentSignature{};
};

// The key as the build carries it: the base64 text of the public key file.
// The key file's own text is accepted too.
Result<PublicKey> parsePublicKey(std::string_view setting);

// The text of a ".minisig" file.
Result<Signature> parseSignature(std::string_view text);

// The key id as minisign prints it ("8F3A0C...", 16 hex digits).
std::string keyIdText(const KeyId& id);

// The signature was made by `key` and its trusted comment is the signed one.
Status verifyTrustedComment(const Signature& signature, const PublicKey& key);

// A legacy signature covers the bytes themselves, and libsodium checks it
// over the whole message in memory; larger files signed that way are
// refused (minisign's default form signs a hash and is read as a stream).
inline constexpr std::uint64_t kMaxLegacySignedBytes = std::uint64_t{1024} * 1024;

// The file's bytes are the signed ones (also checks the trusted comment).
Status verifyFile(const Signature& signature, const PublicKey& key, const std::filesystem::path& file);

// The value of `name:` in a trusted comment of tab- or space-separated
// "name:value" fields ("timestamp:1700000000\tfile:a.tar.gz\tversion:1.2").
std::string commentField(std::string_view comment, std::string_view name);

}  // namespace vexlo::updater
