/*
 * Checks and normalises a cloud address that a person typed. parseCloudUrl splits off the scheme,
 * host and port and lower-cases the host. It then checks the host with isValidHost and, for plain
 * http, with isLoopbackHost. parseFingerprint reduces a SHA-256 fingerprint to upper-case pairs
 * separated by colons. origin and bareHost turn a parsed address back into URL text, or into a
 * host without IPv6 brackets.
 */
#include "shell/cloud_address.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <charconv>

namespace vexlo::shell {
namespace {

bool isLoopbackHost(const std::string& host) {
  if (host == "localhost") return true;
  in_addr v4{};
  return inet_pton(AF_INET, host.c_str(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127;
}

// A DNS name (letters, digits, hyphens and dots, no empty label), an IPv4
// address, or an IPv6 address in brackets.
bool isValidHost(const std::string& host) {
  // 253 characters is the longest DNS name in text form.
  if (host.empty() || host.size() > 253) return false;
  if (host.front() == '[') {
    // "[]" and "[x]" are too short to hold any IPv6 address; the brackets are removed before
    // parsing.
    if (host.back() != ']' || host.size() < 4) return false;
    in6_addr v6{};
    return inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), &v6) == 1;
  }
  std::size_t label = 0;
  // The loop runs one step past the end so the last label is checked like the others: "a..b" and
  // "a." both fail on an empty label.
  for (std::size_t i = 0; i <= host.size(); ++i) {
    if (i == host.size() || host[i] == '.') {
      if (label == 0 || label > 63) return false;
      label = 0;
      continue;
    }
    const auto c = static_cast<unsigned char>(host[i]);
    if (std::isalnum(c) == 0 && c != '-') return false;
    ++label;
  }
  return host.front() != '-' && host.back() != '-';
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

std::string CloudAddress::origin() const {
  return std::string(secure ? "https://" : "http://") + host + ":" + std::to_string(port);
}

CloudAddress loopbackCloud(std::uint16_t port) { return CloudAddress{false, "127.0.0.1", port, {}}; }

std::string bareHost(const std::string& urlHost) {
  if (urlHost.size() >= 2 && urlHost.front() == '[' && urlHost.back() == ']') {
    return urlHost.substr(1, urlHost.size() - 2);
  }
  return urlHost;
}

Result<CloudAddress> parseCloudUrl(std::string_view url) {
  const auto scheme = url.find("://");
  // A missing "://" gets the same message as an unsupported scheme.
  if (scheme == std::string_view::npos) return makeError("A cloud address starts with https://");
  CloudAddress address;
  const std::string schemeName = lower(url.substr(0, scheme));
  if (schemeName == "https") {
    address.secure = true;
  } else if (schemeName != "http") {
    return makeError("A cloud address starts with https://");
  }
  std::string_view rest = url.substr(scheme + 3);
  if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  if (rest.find_first_of("/?#") != std::string_view::npos) {
    return makeError("A cloud address has no path, query or fragment: only https://HOST:PORT");
  }
  if (rest.find('@') != std::string_view::npos) return makeError("A cloud address carries no user name or password");
  std::string_view hostPart = rest;
  std::string_view portPart;
  // A bracketed host is cut at the first "]", so the colons inside it are not taken for the port
  // separator.
  if (!rest.empty() && rest.front() == '[') {
    const auto close = rest.find(']');
    if (close == std::string_view::npos) return makeError("The cloud address has an unclosed [ in its host");
    hostPart = rest.substr(0, close + 1);
    const auto after = rest.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return makeError("The cloud address has text after its host");
      portPart = after.substr(1);
      if (portPart.empty()) return makeError("The cloud address has an empty port");
    }
  } else if (const auto colon = rest.rfind(':'); colon != std::string_view::npos) {
    hostPart = rest.substr(0, colon);
    portPart = rest.substr(colon + 1);
    if (portPart.empty()) return makeError("The cloud address has an empty port");
  }
  address.host = lower(hostPart);
  if (!isValidHost(address.host)) return makeError("The cloud address has no valid host name or IP address");
  // The page may reach only its cloud's origin, and a content security
  // policy cannot name an IPv6 address (its host sources have no brackets).
  if (address.host.front() == '[') {
    return makeError("Name the cloud by its host name or IPv4 address, not an IPv6 address");
  }
  // With no port given, https uses 443 and http uses 80.
  if (portPart.empty()) {
    address.port = address.secure ? 443 : 80;
  } else {
    unsigned port = 0;
    const auto [end, ec] = std::from_chars(portPart.data(), portPart.data() + portPart.size(), port);
    // from_chars must consume the whole text, so "80x" and "+80" fail; 0 and values above 65535
    // fail too.
    if (ec != std::errc() || end != portPart.data() + portPart.size() || port == 0 || port > 65535) {
      return makeError("The cloud address needs a port from 1 to 65535");
    }
    address.port = static_cast<std::uint16_t>(port);
  }
  if (!address.secure && !isLoopbackHost(address.host)) {
    return makeError("A cloud on another machine needs https://; plain http:// is for this machine only");
  }
  return address;
}

Result<std::string> parseFingerprint(std::string_view text) {
  static const char* kHex = "0123456789ABCDEF";
  std::string digits;
  for (const char c : text) {
    // Colons and spaces are skipped wherever they occur, not only between pairs.
    if (c == ':' || c == ' ') continue;
    const auto u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (std::string_view(kHex).find(u) == std::string_view::npos) {
      return makeError("A SHA-256 fingerprint has only hex digits (0-9, A-F), with or without colons");
    }
    digits += u;
  }
  // 64 hex digits make 32 bytes, the size of a SHA-256 digest.
  if (digits.size() != 64) return makeError("A SHA-256 fingerprint has 64 hex digits");
  std::string out;
  // Example: "ab cd…" becomes "AB:CD:…", which is 32 pairs joined by 31 colons.
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    if (i) out += ':';
    out.append(digits, i, 2);
  }
  return out;
}

}  // namespace vexlo::shell
