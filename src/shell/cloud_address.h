#pragma once
// Where the page's cloud lives when it is a vexlo-cloud rather than a
// Firebase project: the embedded one on loopback, or one of the user's own
// elsewhere (`--cloud https://HOST:PORT`), with the fingerprint its
// certificate is trusted by when no public authority vouches for it.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace vexlo::shell {

struct CloudAddress {
  bool secure = false;
  // As it appears in a URL: lower-case, an IPv6 address in brackets.
  std::string host = "127.0.0.1";
  std::uint16_t port = 0;
  // SHA-256 of the certificate (the server's or its authority's) trusted for
  // this cloud, as upper-case hex pairs joined by colons; empty: only the
  // public authorities.
  std::string fingerprint;

  [[nodiscard]] std::string origin() const;
  bool operator==(const CloudAddress&) const = default;
};

// The embedded cloud's loopback address.
CloudAddress loopbackCloud(std::uint16_t port);

// Checks a cloud address typed by a person: https, or plain http to the
// loopback interface only (the page's tokens would otherwise cross the
// network in the clear); a host name or IPv4 address (the page's content
// security policy cannot name an IPv6 one) and an optional port (443 by
// default), with no user name, password, path, query or fragment. The error
// says what is wrong in English.
Result<CloudAddress> parseCloudUrl(std::string_view url);

// Accepts 64 hex digits, in either case, with or without colons or spaces
// between the pairs (as `vexlo-cloud` prints it, or as a phone shows it);
// answers the canonical form.
Result<std::string> parseFingerprint(std::string_view text);

// The host of a URL host without the brackets of an IPv6 address.
std::string bareHost(const std::string& urlHost);

}  // namespace vexlo::shell
