// When the desktop accepts a certificate no public authority vouches for:
// only a chain that verifies, for the host asked and at the present time, up
// to the certificate the user pinned. The certificates come from the local
// cloud's own authority, as a cloud of the user's own would present them.
#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

#include "../support/temp_dir.h"
#include "local_authority.h"
#include "shell/cloud_address.h"
#include "shell/cloud_pin.h"

namespace vexlo::shell {
namespace {

// A fixed clock in Unix seconds, so validity does not depend on when the test runs; certificates
// are issued at kNow for kWeek, so kNow + 2 * kWeek is past their end.
constexpr std::int64_t kNow = 1'800'000'000;
constexpr std::int64_t kWeek = 7 * 24 * 3600;

// Converts PEM text to DER bytes, or an empty string if no certificate parses, which the test
// checks before use. i2d_X509 allocates the output buffer when given a null pointer, hence the
// OPENSSL_free.
std::string derOf(const std::string& pem) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
  std::unique_ptr<X509, decltype(&X509_free)> cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr), X509_free);
  if (!cert) return {};
  unsigned char* out = nullptr;
  const int size = i2d_X509(cert.get(), &out);
  std::string der(reinterpret_cast<char*>(out), static_cast<std::size_t>(size));
  OPENSSL_free(out);
  return der;
}

// Each instance has its own temporary directory, so loadOrCreate makes a fresh authority there and
// home and stranger share no key.
struct Authority {
  testing::TempDir dir;
  localcloud::LocalAuthority authority;
  explicit Authority() : authority(localcloud::LocalAuthority::loadOrCreate(dir.path(), kNow).value()) {}
  std::string der() const { return authority.certificateDer(); }
  std::string pin() const { return derFingerprint(der()); }
  std::string serverDer(std::vector<std::string> addresses, std::vector<std::string> names = {}) const {
    // A server certificate for these addresses and names, valid from kNow for one week, signed by
    // this authority.
    return derOf(authority.issue(addresses, names, kNow, kWeek)->certificatePem);
  }
};

TEST(CloudPin, AcceptsOnlyAChainThatVerifiesUpToThePinnedCertificate) {
  const Authority home;
  const Authority stranger;
  const std::string server = home.serverDer({"10.1.2.3"}, {"box.local"});
  const std::string impostor = stranger.serverDer({"10.1.2.3"}, {"box.local"});
  ASSERT_FALSE(server.empty());
  ASSERT_FALSE(impostor.empty());
  // derFingerprint over DER and pemFingerprint over PEM must agree for the same certificate.
  ASSERT_EQ(home.pin(), localcloud::pemFingerprint(home.authority.certificatePem()).value())
      << "the desktop's fingerprint is the one vexlo-cloud prints";

  struct Case {
    const char* name;
    PinCheck check;
    bool accepted;
  };
  // A chain lists the server certificate first, then whatever was sent along. The accepted rows
  // need the host among the certificate's addresses or names, the time inside its validity, and
  // signatures leading to the pinned certificate; pinning the server certificate itself also
  // passes.
  const std::vector<Case> cases = {
      {"the server's chain up to the pinned authority", {{server, home.der()}, "10.1.2.3", home.pin(), kNow}, true},
      {"a name of the certificate", {{server, home.der()}, "box.local", home.pin(), kNow}, true},
      {"the server's own certificate pinned", {{server}, "10.1.2.3", derFingerprint(server), kNow}, true},
      {"an impostor sending along the pinned authority it was not signed by",
       {{impostor, home.der()}, "10.1.2.3", home.pin(), kNow},
       false},
      {"the pinned authority not sent, so nothing to check the signature with",
       {{server}, "10.1.2.3", home.pin(), kNow},
       false},
      {"another host than the certificate names", {{server, home.der()}, "10.1.2.4", home.pin(), kNow}, false},
      {"another name", {{server, home.der()}, "other.local", home.pin(), kNow}, false},
      {"after the certificate expired", {{server, home.der()}, "10.1.2.3", home.pin(), kNow + 2 * kWeek}, false},
      {"another authority pinned", {{server, home.der()}, "10.1.2.3", stranger.pin(), kNow}, false},
      {"nothing pinned", {{server, home.der()}, "10.1.2.3", "", kNow}, false},
      {"no certificate", {{}, "10.1.2.3", home.pin(), kNow}, false},
      {"bytes that are no certificate", {{"not a certificate", home.der()}, "10.1.2.3", home.pin(), kNow}, false},
      {"the authority alone presented as the server", {{home.der()}, "10.1.2.3", home.pin(), kNow}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(chainMatchesPin(c.check), c.accepted) << c.name;
  }
}

}  // namespace
}  // namespace vexlo::shell
