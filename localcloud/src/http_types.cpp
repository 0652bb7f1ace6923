/*
 * Helpers for the request and response shapes: case-blind ordering of header names, percent
 * encoding and decoding, form-body parsing, a JSON response builder, and checks that keep a header
 * name and value within one header line.
 */
#include "http_types.h"

#include <algorithm>
#include <cctype>

namespace vexlo::localcloud {

// Compares byte by byte after tolower, so "Content-Type" and "content-type" are the same key in a
// header map; a proper prefix sorts first.
bool CaseLess::operator()(const std::string& a, const std::string& b) const {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
    return std::tolower(x) < std::tolower(y);
  });
}

std::string percentEncode(const std::string& text) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // High nibble first, then low: byte 0x20 becomes "%20", and bytes above 0x7F are encoded
      // too.
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string percentDecode(const std::string& text, bool plusIsSpace) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // A '%' without two hex digits after it, such as a trailing "%4", is copied through as is
    // rather than refused.
    if (c == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else if (c == '+' && plusIsSpace) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

std::map<std::string, std::string> parseForm(const std::string& body) {
  std::map<std::string, std::string> out;
  std::size_t start = 0;
  while (start < body.size()) {
    std::size_t amp = body.find('&', start);
    if (amp == std::string::npos) amp = body.size();
    const std::string pair = body.substr(start, amp - start);
    const std::size_t eq = pair.find('=');
    // Empty pieces from "a=1&&b=2" or a leading '&' are skipped; a key without '=' maps to an
    // empty value, and a repeated key keeps its last value.
    if (!pair.empty()) {
      out[percentDecode(pair.substr(0, eq), true)] =
          eq == std::string::npos ? std::string() : percentDecode(pair.substr(eq + 1), true);
    }
    start = amp + 1;
  }
  return out;
}

HttpResponse jsonResponse(int status, const std::string& body) {
  HttpResponse r;
  r.status = status;
  r.body = body;
  r.header("Content-Type", "application/json; charset=utf-8");
  return r;
}

bool headerValueSafe(const std::string& value) {
  // Refuses CR, LF and every other control byte but tab, so a value cannot end its header line and
  // start another.
  return std::none_of(value.begin(), value.end(), [](unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7f; });
}

bool headerFieldSafe(const std::string& name, const std::string& value) {
  static const std::string kTokenPunctuation = "!#$%&'*+-.^_`|~";
  const bool nameOk = !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return std::isalnum(c) || kTokenPunctuation.find(static_cast<char>(c)) != std::string::npos;
  });
  return nameOk && headerValueSafe(value);
}

}  // namespace vexlo::localcloud
