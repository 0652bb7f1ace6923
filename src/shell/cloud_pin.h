#pragma once
// Trust in a cloud of the user's own that no public authority vouches for:
// the certificate chain a server presented is accepted only when it verifies,
// for the host that was asked and at the present time, up to the one
// certificate whose SHA-256 the user pinned (the server's authority, or the
// server's own certificate). A chain that merely contains the pinned
// authority without having been signed by it is refused, as is every other
// certificate error.

#include <cstdint>
#include <string>
#include <vector>

namespace vexlo::shell {

struct PinCheck {
  // The chain as the server sent it, leaf first, each certificate DER-encoded.
  std::vector<std::string> chainDer;
  // The host asked for, without brackets: a DNS name or an IP address.
  std::string host;
  // The canonical fingerprint (see parseFingerprint); empty: nothing pinned.
  std::string fingerprint;
  std::int64_t nowSeconds = 0;
};

bool chainMatchesPin(const PinCheck& check);

// The canonical SHA-256 fingerprint of one DER certificate; empty when it
// does not parse.
std::string derFingerprint(const std::string& der);

}  // namespace vexlo::shell
