/*
 * Parses minisign public key and signature text into fixed-size byte arrays and checks them with
 * libsodium's Ed25519 verification. Both parsers split the text into lines and base64-decode the
 * data line. They then check the two-byte algorithm marker and copy out the 8-byte key id,
 * followed by the key or the signature. verifyFile always runs verifyTrustedComment first. It then
 * verifies either the BLAKE2b-512 hash of the streamed file or the file's raw bytes, held in
 * memory up to kMaxLegacySignedBytes. The parsers and verifiers call sodiumReady first, and every
 * call shares its one-time initialisation result.
 */
#include "updater/minisign.h"

#include <sodium.h>

#include <cstdio>
#include <fstream>
#include <vector>

namespace vexlo::updater {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";
constexpr std::size_t kChunk = std::size_t{64} * 1024;

bool sodiumReady() {
  // A function-local static runs sodium_init once, with thread-safe initialisation, and later
  // calls reuse the stored outcome.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// Standard base64 with padding, as minisign writes it; the whole text must decode.
bool decodeBase64(std::string_view text, std::vector<std::uint8_t>& out) {
  // Decoded base64 is never longer than its text, so the text's size is enough for the buffer; it
  // is trimmed to the decoded length afterwards.
  out.assign(text.size(), 0);
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return false;
  }
  out.resize(length);
  return true;
}

std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  // A trailing newline adds no empty final line, but blank lines inside the text are kept as empty
  // entries; a CRLF ending loses its carriage return.
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

Result<PublicKey> parseKeyFile(std::string_view text) {
  auto lines = splitLines(text);
  std::string_view keyLine;
  // Accepts either a bare key line, or a file whose first line is the untrusted comment and whose
  // second is the key; any further lines are ignored.
  if (lines.size() == 1) {
    keyLine = lines[0];
  } else if (lines.size() >= 2 && startsWith(lines[0], kUntrusted)) {
    keyLine = lines[1];
  } else {
    return makeError("the public key is not a minisign public key file");
  }
  std::vector<std::uint8_t> bytes;
  // 42 bytes: two algorithm bytes, eight key-id bytes and a 32-byte Ed25519 key, matching the
  // copies below.
  if (!decodeBase64(keyLine, bytes) || bytes.size() != 42)
    return makeError("the public key is not valid base64 key data");
  if (bytes[0] != 'E' || bytes[1] != 'd') return makeError("the public key is not an Ed25519 minisign key");
  PublicKey key;
  std::copy(bytes.begin() + 2, bytes.begin() + 10, key.keyId.begin());
  std::copy(bytes.begin() + 10, bytes.end(), key.key.begin());
  return key;
}

bool hashFile(const std::filesystem::path& file, std::array<std::uint8_t, crypto_generichash_BYTES_MAX>& hash,
              std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = "cannot open " + file.string();
    return false;
  }
  crypto_generichash_state state;
  // With no key and the maximum output length, this is the unkeyed BLAKE2b-512 digest that the
  // "ED" form signs.
  crypto_generichash_init(&state, nullptr, 0, hash.size());
  std::vector<char> buffer(kChunk);
  // A short final read still sets gcount, so its bytes are hashed before the loop ends at end of
  // file.
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const auto got = in.gcount();
    if (got > 0) {
      crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()),
                                static_cast<unsigned long long>(got));
    }
  }
  // Only bad() is an error: eof and fail are the normal end of the read loop.
  if (in.bad()) {
    error = "cannot read " + file.string();
    return false;
  }
  crypto_generichash_final(&state, hash.data(), hash.size());
  return true;
}

}  // namespace

Result<PublicKey> parsePublicKey(std::string_view setting) {
  if (!sodiumReady()) return makeError("the signature library could not start");
  // Trailing newlines, carriage returns and spaces are dropped; leading whitespace is not.
  while (!setting.empty() && (setting.back() == '\n' || setting.back() == '\r' || setting.back() == ' ')) {
    setting.remove_suffix(1);
  }
  if (setting.empty()) return makeError("no public key is configured");
  if (startsWith(setting, kUntrusted)) return parseKeyFile(setting);
  std::vector<std::uint8_t> decoded;
  if (!decodeBase64(setting, decoded)) return makeError("the public key is not valid base64");
  // The build setting is the base64 of the whole key file; a bare key line
  // decodes straight to the 42 key bytes.
  if (decoded.size() == 42) return parseKeyFile(setting);
  // Otherwise the decoded bytes are taken as the key file's own text.
  return parseKeyFile(std::string_view(reinterpret_cast<const char*>(decoded.data()), decoded.size()));
}

Result<Signature> parseSignature(std::string_view text) {
  if (!sodiumReady()) return makeError("the signature library could not start");
  auto lines = splitLines(text);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  if (lines.size() != 4 || !startsWith(lines[0], kUntrusted) || !startsWith(lines[2], kTrusted)) {
    return makeError("the signature is not a minisign signature");
  }
  std::vector<std::uint8_t> bytes;
  // 74 bytes: algorithm marker, eight key-id bytes and a 64-byte signature.
  if (!decodeBase64(lines[1], bytes) || bytes.size() != 74) return makeError("the signature data is damaged");
  Signature signature;
  if (bytes[0] == 'E' && bytes[1] == 'd') {
    signature.prehashed = false;
  } else if (bytes[0] == 'E' && bytes[1] == 'D') {
    signature.prehashed = true;
  } else {
    return makeError("the signature uses an unknown algorithm");
  }
  std::copy(bytes.begin() + 2, bytes.begin() + 10, signature.keyId.begin());
  std::copy(bytes.begin() + 10, bytes.end(), signature.fileSignature.begin());
  signature.trustedComment = std::string(lines[2].substr(kTrusted.size()));
  // bytes is reused for the comment's signature, which is a bare 64 bytes with no marker or key
  // id.
  if (!decodeBase64(lines[3], bytes) || bytes.size() != 64)
    return makeError("the trusted comment's signature is damaged");
  std::copy(bytes.begin(), bytes.end(), signature.commentSignature.begin());
  return signature;
}

std::string keyIdText(const KeyId& id) {
  // minisign prints the id as a little-endian 64-bit number.
  std::string text;
  // Walks from the last byte to the first, so the hex shows the little-endian number's most
  // significant digit first.
  for (std::size_t i = id.size(); i-- > 0;) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", id[i]);
    text += digits;
  }
  return text;
}

Status verifyTrustedComment(const Signature& signature, const PublicKey& key) {
  if (!sodiumReady()) return makeError("the signature library could not start");
  if (signature.keyId != key.keyId) {
    return makeError("it is signed with another key (key id " + keyIdText(signature.keyId) + ", expected " +
                     keyIdText(key.keyId) + ")");
  }
  // The comment signature covers the file signature's 64 bytes followed directly by the comment
  // text, with no separator.
  std::vector<std::uint8_t> message(signature.fileSignature.begin(), signature.fileSignature.end());
  message.insert(message.end(), signature.trustedComment.begin(), signature.trustedComment.end());
  if (crypto_sign_verify_detached(signature.commentSignature.data(), message.data(), message.size(), key.key.data()) !=
      0) {
    return makeError("the signature's trusted comment has been altered");
  }
  return okStatus();
}

Status verifyFile(const Signature& signature, const PublicKey& key, const std::filesystem::path& file) {
  // A signature from another key, or one with an altered comment, is refused before the file is
  // opened.
  auto comment = verifyTrustedComment(signature, key);
  if (!comment) return comment;
  bool valid = false;
  if (signature.prehashed) {
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
    std::string error;
    if (!hashFile(file, hash, error)) return makeError(error);
    valid = crypto_sign_verify_detached(signature.fileSignature.data(), hash.data(), hash.size(), key.key.data()) == 0;
  } else {
    std::ifstream in(file, std::ios::binary);
    if (!in) return makeError("cannot open " + file.string());
    // Read one byte past the limit, so a larger file is known without
    // holding more of it.
    std::string content(kMaxLegacySignedBytes + 1, '\0');
    in.read(content.data(), static_cast<std::streamsize>(content.size()));
    if (in.bad()) return makeError("cannot read " + file.string());
    content.resize(static_cast<std::size_t>(in.gcount()));
    if (content.size() > kMaxLegacySignedBytes) {
      return makeError("a legacy signature (the bytes, not their hash) is accepted only for files up to " +
                       std::to_string(kMaxLegacySignedBytes) + " bytes");
    }
    valid = crypto_sign_verify_detached(signature.fileSignature.data(),
                                        reinterpret_cast<const unsigned char*>(content.data()), content.size(),
                                        key.key.data()) == 0;
  }
  if (!valid) return makeError("the signature does not match the downloaded file");
  return okStatus();
}

std::string commentField(std::string_view comment, std::string_view name) {
  std::size_t start = 0;
  // start may equal comment.size(), which yields an empty final field; past it the loop ends, so a
  // trailing separator is harmless.
  while (start <= comment.size()) {
    std::size_t end = comment.find_first_of("\t ", start);
    if (end == std::string_view::npos) end = comment.size();
    const std::string_view field = comment.substr(start, end - start);
    // The colon must follow the name directly, so "versions:1" does not match "version"; the first
    // match wins, and "version:" returns an empty value, the same as absent.
    if (field.size() > name.size() && startsWith(field, name) && field[name.size()] == ':') {
      return std::string(field.substr(name.size() + 1));
    }
    start = end + 1;
  }
  return {};
}

}  // namespace vexlo::updater
