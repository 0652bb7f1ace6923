#pragma once
// The per-install certificate authority of the network listener: an ECDSA
// P-256 key and a self-signed CA certificate, name-constrained to private and
// link-local addresses, the shared range tailnets use and `.local` names, so
// a phone that trusts it trusts nothing on the internet. It signs short-lived
// server certificates for the machine's current addresses. Its key stays in
// the data folder, 0600.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"

typedef struct evp_pkey_st EVP_PKEY;
typedef struct x509_st X509;

namespace vexlo::localcloud {

struct IssuedCertificate {
  std::string certificatePem;
  std::string keyPem;
  std::int64_t notBefore = 0;  // seconds since the epoch
  std::int64_t notAfter = 0;
};

class LocalAuthority {
 public:
  static constexpr const char* kCertificateFile = "lan-authority.pem";
  static constexpr const char* kKeyFile = "lan-authority.key";

  // Loads the authority from `dir`, or creates it there when neither file exists.
  static Result<LocalAuthority> loadOrCreate(const std::filesystem::path& dir, std::int64_t nowSeconds);
  // A fresh key and certificate for these addresses and names, valid from a
  // little before `nowSeconds` (clocks of phones drift) for `lifetimeSeconds`.
  Result<IssuedCertificate> issue(const std::vector<std::string>& addresses, const std::vector<std::string>& dnsNames,
                                  std::int64_t nowSeconds, std::int64_t lifetimeSeconds) const;

  std::string certificatePem() const;
  std::string certificateDer() const;
  // SHA-256 of the certificate, as upper-case hex pairs joined by colons.
  std::string fingerprint() const;

 private:
  LocalAuthority(std::shared_ptr<EVP_PKEY> key, std::shared_ptr<X509> certificate)
      : m_key(std::move(key)), m_certificate(std::move(certificate)) {}
  std::shared_ptr<EVP_PKEY> m_key;
  std::shared_ptr<X509> m_certificate;
};

// SHA-256 fingerprint of the first certificate in a PEM text; an error when there is none.
Result<std::string> pemFingerprint(const std::string& pem);
// The DNS names a PEM certificate is for (its subject alternative names).
Result<std::vector<std::string>> pemDnsNames(const std::string& pem);

}  // namespace vexlo::localcloud

namespace vexlo::localcloud {

// Keeps the network listener's certificate current: issues one on first use,
// again when the addresses or names change, and when half its life has passed.
class CertificateRenewer {
 public:
  CertificateRenewer(const LocalAuthority& authority, std::int64_t lifetimeSeconds,
                     std::function<std::int64_t()> clockSeconds)
      : m_authority(authority), m_lifetime(lifetimeSeconds), m_clock(std::move(clockSeconds)) {}

  // True when a new certificate was issued.
  Result<bool> update(std::vector<std::string> addresses, std::vector<std::string> names);
  const IssuedCertificate& current() const { return m_current; }

 private:
  const LocalAuthority& m_authority;
  std::int64_t m_lifetime;
  std::function<std::int64_t()> m_clock;
  std::vector<std::string> m_addresses;
  std::vector<std::string> m_names;
  IssuedCertificate m_current;
  std::int64_t m_issuedAt = 0;
};

}  // namespace vexlo::localcloud
