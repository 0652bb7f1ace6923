/*
 * Checks, repairs and trims UTF-8 text. `sequenceLength` is the core: it gives the length of the
 * well-formed sequence at a position, or the negated length of the maximal invalid subpart there.
 * `isValidUtf8` walks the text with it, `toValidUtf8` swaps each invalid subpart for one
 * replacement text, and `trimWhitespace` decodes well-formed sequences with `decodeAt` to test
 * them against a white space set. Invalid bytes never count as white space.
 */
#include "base/utf8.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace vexlo::base {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed sequence starting at `i`, or the length of its
// maximal invalid subpart negated (at least 1).
int sequenceLength(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return 1;
  int need = 0;
  // `lo` and `hi` bound only the second byte: they reject overlong forms after E0 and F0,
  // surrogates after ED and code points above U+10FFFF after F4.
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    // Bytes 0x80..0xC1 and 0xF5..0xFF never start a sequence, so each one alone is an invalid
    // subpart.
    return -1;
  }
  for (int k = 1; k <= need; ++k) {
    // A sequence cut off by the end counts the lead byte and the continuation bytes seen so far:
    // "\xE2\x82" at the end gives -2, so one replacement.
    if (i + k >= s.size()) return -k;
    const auto b = static_cast<unsigned char>(s[i + k]);
    const bool ok = k == 1 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
    if (!ok) return -k;
  }
  return need + 1;
}

std::uint32_t decodeAt(std::string_view s, std::size_t i, int len) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (len == 1) return b0;
  std::uint32_t cp = b0 & (0x7F >> (len + 1));
  for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return cp;
}

bool isWhiteSpace(std::uint32_t cp) {
  constexpr std::array<std::uint32_t, 9> kSingles = {0x20, 0x85, 0xA0, 0x1680, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  if (cp >= 0x09 && cp <= 0x0D) return true;
  if (cp >= 0x2000 && cp <= 0x200A) return true;
  for (const std::uint32_t single : kSingles) {
    if (single == cp) return true;
  }
  return false;
}

}  // namespace

std::string toValidUtf8(std::string_view bytes) {
  if (isValidUtf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const int len = sequenceLength(bytes, i);
    if (len > 0) {
      out.append(bytes.substr(i, static_cast<std::size_t>(len)));
      i += static_cast<std::size_t>(len);
    } else {
      out.append(kReplacement);
      // `-len` is at least 1, so the loop always advances.
      i += static_cast<std::size_t>(-len);
    }
  }
  return out;
}

std::string trimWhitespace(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const int len = sequenceLength(text, begin);
    if (len < 0 || !isWhiteSpace(decodeAt(text, begin, len))) break;
    begin += static_cast<std::size_t>(len);
  }
  std::size_t end = begin;
  // `end` follows the last sequence that is not white space, invalid ones included; if the text is
  // all white space it stays at `begin` and the result is empty.
  for (std::size_t i = begin; i < text.size();) {
    const int len = sequenceLength(text, i);
    const std::size_t step = static_cast<std::size_t>(len < 0 ? -len : len);
    if (len < 0 || !isWhiteSpace(decodeAt(text, i, len))) end = i + step;
    i += step;
  }
  return std::string(text.substr(begin, end - begin));
}

bool isValidUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    // Stream-json is mostly ASCII: skip it eight bytes at a time.
    while (text.size() - i >= 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, text.data() + i, sizeof word);
      if ((word & 0x8080808080808080ULL) != 0) break;
      i += 8;
    }
    if (i == text.size()) break;
    const int len = sequenceLength(text, i);
    if (len < 0) return false;
    i += static_cast<std::size_t>(len);
  }
  return true;
}

}  // namespace vexlo::base
