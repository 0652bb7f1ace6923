/*
 * Builds and keeps a per-install certificate authority with OpenSSL, and uses it to sign server
 * certificates. loadOrCreate either parses the PEM key and certificate from the data folder, or
 * generates a P-256 key and a self-signed, name-constrained CA certificate and writes both
 * atomically. issue then makes a fresh key and a leaf certificate signed by that authority for the
 * given IP addresses and DNS names. Helpers in the anonymous namespace share the steps:
 * startCertificate fills the common fields, addExtension adds one extension per call, and the PEM
 * helpers move keys and certificates through memory BIOs. CertificateRenewer wraps issue and
 * decides when a new leaf certificate is due.
 */
#include "local_authority.h"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>

#include "base/atomic_file.h"

namespace vexlo::localcloud {

namespace {

// Ten years of 365 days, which is 10 × 365 × 24 × 3600 = 315,360,000 seconds. Leap days are not
// counted.
constexpr std::int64_t kAuthorityLifetime = 10LL * 365 * 24 * 3600;
// One hour. Both the authority and each issued certificate become valid this long before now, so a
// device whose clock runs behind still accepts them.
constexpr std::int64_t kBackdate = 3600;

// The ranges of network_address.cpp, in the form of OpenSSL's configuration.
constexpr const char* kNameConstraints =
    "critical,"
    "permitted;IP:10.0.0.0/255.0.0.0,"
    "permitted;IP:172.16.0.0/255.240.0.0,"
    "permitted;IP:192.168.0.0/255.255.0.0,"
    "permitted;IP:169.254.0.0/255.255.0.0,"
    "permitted;IP:100.64.0.0/255.192.0.0,"
    "permitted;IP:fc00::/fe00::,"
    "permitted;IP:fe80::/ffc0::,"
    "permitted;DNS:local";

using KeyPtr = std::shared_ptr<EVP_PKEY>;
using CertPtr = std::shared_ptr<X509>;

// Both overloads give ownership to a shared_ptr whose deleter is the matching OpenSSL free
// function. A null pointer yields an empty shared_ptr, which callers test with !.
KeyPtr wrap(EVP_PKEY* key) { return KeyPtr(key, EVP_PKEY_free); }
CertPtr wrap(X509* cert) { return CertPtr(cert, X509_free); }

// EVP_EC_gen returns null on failure, so the result is then empty.
KeyPtr newKey() { return wrap(EVP_EC_gen("P-256")); }

std::string bioText(BIO* bio) {
  char* data = nullptr;
  // The pointer refers into the BIO's own buffer, so the bytes are copied into a string before the
  // caller frees the BIO. An empty BIO gives an empty string.
  const long size = BIO_get_mem_data(bio, &data);
  return size > 0 ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

std::string keyPem(EVP_PKEY* key) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
  // The key is written unencrypted, with no cipher and no passphrase. Any failure yields an empty
  // string rather than an error.
  if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1) return {};
  return bioText(bio.get());
}

std::string certPem(X509* cert) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
  if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1) return {};
  return bioText(bio.get());
}

CertPtr readCert(const std::string& pem) {
  // The BIO reads the string's bytes in place, so pem must outlive it, which holds within this
  // call. Only the first certificate in the text is read.
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
  return bio ? wrap(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) : CertPtr();
}

KeyPtr readKey(const std::string& pem) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
  return bio ? wrap(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr)) : KeyPtr();
}

bool addExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // Issuer and subject are supplied so that values such as "hash" (the subject key identifier,
  // taken from the subject's public key) and "keyid:always" (taken from the issuer) can be
  // resolved. For the self-signed authority, both are the same certificate.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  if (ext == nullptr) return false;
  // X509_add_ext stores its own copy, so the extension made here is freed whatever the result.
  // Passing -1 appends it after any extensions already present.
  const bool ok = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return ok;
}

// A random positive 128-bit serial, as RFC 5280 asks of a serial nobody may guess.
bool setRandomSerial(X509* cert) {
  std::unique_ptr<BIGNUM, decltype(&BN_free)> bn(BN_new(), BN_free);
  // 127 random bits give a value below 2^127, so its DER integer is non-negative and fits in 16
  // bytes.
  if (!bn || BN_rand(bn.get(), 127, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1) return false;
  return BN_to_ASN1_INTEGER(bn.get(), X509_get_serialNumber(cert)) != nullptr;
}

bool setValidity(X509* cert, std::int64_t from, std::int64_t to) {
  // Both bounds must be set. Either failure makes startCertificate return an empty pointer.
  return ASN1_TIME_set(X509_getm_notBefore(cert), static_cast<time_t>(from)) != nullptr &&
         ASN1_TIME_set(X509_getm_notAfter(cert), static_cast<time_t>(to)) != nullptr;
}

// A certificate with its version, serial, validity, names and public key; extensions follow.
CertPtr startCertificate(EVP_PKEY* key, const std::string& commonName, X509* issuer, std::int64_t from,
                         std::int64_t to) {
  auto cert = wrap(X509_new());
  // Version value 2 is X.509 v3, the version that allows extensions. The public key is set here,
  // before any "hash" subject key identifier is derived from it.
  if (!cert || X509_set_version(cert.get(), 2) != 1 || !setRandomSerial(cert.get()) ||
      !setValidity(cert.get(), from, to) || X509_set_pubkey(cert.get(), key) != 1) {
    return {};
  }
  X509_NAME* name = X509_get_subject_name(cert.get());
  // Every certificate carries O=vexlo. The common name is added only when given, so issued server
  // certificates carry the organisation alone.
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("vexlo"), -1, -1, 0);
  if (!commonName.empty()) {
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName.c_str()),
                               -1, -1, 0);
  }
  // With no issuer, the certificate names itself as issuer, which is what makes the authority
  // self-signed.
  X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
  return cert;
}

Result<LocalAuthority> failure(const std::string& what) { return makeError("Local certificate authority: " + what); }

std::string hexPairs(const unsigned char* data, unsigned int size) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (unsigned int i = 0; i < size; ++i) {
    if (i) out += ':';
    // Each byte becomes two upper-case digits, high nibble first, with a colon between bytes. For
    // example, {0xAB, 0x01} gives "AB:01", and a 32-byte SHA-256 digest gives 95 characters.
    out += kHex[data[i] >> 4];
    out += kHex[data[i] & 0xF];
  }
  return out;
}

std::string fingerprintOf(X509* cert) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // The digest covers the certificate's DER form. On failure the fingerprint is an empty string.
  if (X509_digest(cert, EVP_sha256(), digest, &size) != 1) return {};
  return hexPairs(digest, size);
}

}  // namespace

Result<LocalAuthority> LocalAuthority::loadOrCreate(const std::filesystem::path& dir, std::int64_t nowSeconds) {
  const auto certFile = dir / kCertificateFile;
  const auto keyFile = dir / kKeyFile;
  // A read failure is an error, while a missing file is an empty optional, hence the double
  // dereference below.
  auto certText = readFileIfExists(certFile);
  if (!certText) return failure(certText.error());
  auto keyText = readFileIfExists(keyFile);
  if (!keyText) return failure(keyText.error());
  if (certText->has_value() && keyText->has_value()) {
    auto cert = readCert(**certText);
    auto key = readKey(**keyText);
    if (!cert || !key) return failure("cannot read " + certFile.string() + " or " + keyFile.string());
    // A certificate and key that both parse but do not match are refused rather than regenerated.
    if (X509_check_private_key(cert.get(), key.get()) != 1) {
      return failure(certFile.string() + " does not belong to the key in " + keyFile.string());
    }
    std::error_code ec;
    // Each load sets an existing key file back to owner read and write only. The error code is
    // ignored, so a file system without permissions does not stop the load.
    std::filesystem::permissions(keyFile, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::replace, ec);
    return LocalAuthority(std::move(key), std::move(cert));
  }
  // At this point at most one file exists. Exactly one is refused here, so generation below runs
  // only when neither exists.
  if (certText->has_value() != keyText->has_value()) {
    // Half an authority: replacing it would silently break phones that trust it.
    return failure("only one of " + certFile.string() + " and " + keyFile.string() +
                   " exists; remove it to make a new authority");
  }

  auto key = newKey();
  if (!key) return failure("cannot make a key");
  auto cert = startCertificate(key.get(), "vexlo local authority", nullptr, nowSeconds - kBackdate,
                               nowSeconds + kAuthorityLifetime);
  // The authority may sign only end-entity certificates (pathlen:0), only certificates and
  // revocation lists, and only names inside kNameConstraints. Its key identifier is what issued
  // certificates refer to with "keyid:always".
  if (!cert || !addExtension(cert.get(), cert.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0") ||
      !addExtension(cert.get(), cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign") ||
      !addExtension(cert.get(), cert.get(), NID_subject_key_identifier, "hash") ||
      !addExtension(cert.get(), cert.get(), NID_name_constraints, kNameConstraints) ||
      X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0) {
    return failure("cannot make its certificate");
  }
  AtomicWriteOptions secret;
  secret.mode = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
  // The key is written first, owner-only, and the certificate after it, readable by everyone. If
  // the certificate write fails, only the key remains, and the next start reports half an
  // authority instead of replacing it.
  if (auto s = writeFileAtomically(keyFile, keyPem(key.get()), secret); !s) return failure(s.error());
  AtomicWriteOptions open;
  open.mode = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
              std::filesystem::perms::group_read | std::filesystem::perms::others_read;
  if (auto s = writeFileAtomically(certFile, certPem(cert.get()), open); !s) return failure(s.error());
  return LocalAuthority(std::move(key), std::move(cert));
}

Result<IssuedCertificate> LocalAuthority::issue(const std::vector<std::string>& addresses,
                                                const std::vector<std::string>& dnsNames, std::int64_t nowSeconds,
                                                std::int64_t lifetimeSeconds) const {
  if (addresses.empty() && dnsNames.empty()) return makeError("A server certificate needs an address or a name");
  std::string names;
  for (const auto& a : addresses) names += (names.empty() ? "IP:" : ",IP:") + a;
  for (const auto& d : dnsNames) names += (names.empty() ? "DNS:" : ",DNS:") + d;
  // Each issued certificate gets a new key, returned alongside it in PEM.
  auto key = newKey();
  if (!key) return makeError("Cannot make a server key");
  IssuedCertificate out;
  out.notBefore = nowSeconds - kBackdate;
  out.notAfter = nowSeconds + lifetimeSeconds;
  // No common name: browsers ignore it, and a name checker would read it as a host name.
  auto cert = startCertificate(key.get(), "", m_certificate.get(), out.notBefore, out.notAfter);
  // Extensions are resolved against the authority's certificate, and the result is signed with the
  // authority's key. This makes the leaf's issuer name and authority key identifier point at the
  // authority.
  if (!cert || !addExtension(cert.get(), m_certificate.get(), NID_basic_constraints, "critical,CA:FALSE") ||
      !addExtension(cert.get(), m_certificate.get(), NID_key_usage, "critical,digitalSignature") ||
      !addExtension(cert.get(), m_certificate.get(), NID_ext_key_usage, "serverAuth") ||
      !addExtension(cert.get(), m_certificate.get(), NID_subject_alt_name, names) ||
      !addExtension(cert.get(), m_certificate.get(), NID_authority_key_identifier, "keyid:always") ||
      X509_sign(cert.get(), m_key.get(), EVP_sha256()) <= 0) {
    return makeError("Cannot issue a server certificate for " + names);
  }
  out.certificatePem = certPem(cert.get());
  out.keyPem = keyPem(key.get());
  return out;
}

std::string LocalAuthority::certificatePem() const { return certPem(m_certificate.get()); }

// With a null output pointer, i2d_X509 allocates the buffer itself. The bytes are copied into the
// string, and the buffer is released with OPENSSL_free.
std::string LocalAuthority::certificateDer() const {
  unsigned char* data = nullptr;
  const int size = i2d_X509(m_certificate.get(), &data);
  if (size <= 0) return {};
  std::string out(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size));
  OPENSSL_free(data);
  return out;
}

std::string LocalAuthority::fingerprint() const { return fingerprintOf(m_certificate.get()); }

Result<std::string> pemFingerprint(const std::string& pem) {
  auto cert = readCert(pem);
  if (!cert) return makeError("No certificate in the PEM text");
  return fingerprintOf(cert.get());
}

Result<std::vector<std::string>> pemDnsNames(const std::string& pem) {
  auto cert = readCert(pem);
  if (!cert) return makeError("No certificate in the PEM text");
  std::vector<std::string> out;
  // A certificate without a subjectAltName extension gets null here, which gives an empty list
  // rather than an error.
  auto* names = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert.get(), NID_subject_alt_name, nullptr, nullptr));
  if (names == nullptr) return out;
  for (int i = 0; i < sk_GENERAL_NAME_num(names); ++i) {
    const GENERAL_NAME* name = sk_GENERAL_NAME_value(names, i);
    // Only DNS entries are collected; IP addresses and other name types are skipped.
    if (name->type == GEN_DNS) {
      const auto* s = name->d.dNSName;
      out.emplace_back(reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)),
                       static_cast<std::size_t>(ASN1_STRING_length(s)));
    }
  }
  GENERAL_NAMES_free(names);
  return out;
}

}  // namespace vexlo::localcloud

namespace vexlo::localcloud {

Result<bool> CertificateRenewer::update(std::vector<std::string> addresses, std::vector<std::string> names) {
  // Sorting makes the comparison with the last issued lists independent of the order in which
  // callers pass them.
  std::sort(addresses.begin(), addresses.end());
  std::sort(names.begin(), names.end());
  const std::int64_t now = m_clock();
  // The current certificate counts as fresh only if one exists, both lists are unchanged, and now
  // lies in [issuedAt, issuedAt + lifetime/2). With a lifetime of 86400 and an issue time of 1000,
  // calls up to 44199 return false and a call at 44200 reissues. A clock that went back before
  // issuedAt also reissues.
  const bool fresh = !m_current.certificatePem.empty() && addresses == m_addresses && names == m_names &&
                     now >= m_issuedAt && now < m_issuedAt + m_lifetime / 2;
  if (fresh) return false;
  auto issued = m_authority.issue(addresses, names, now, m_lifetime);
  // On failure, the previous certificate, lists and issue time stay as they were.
  if (!issued) return makeError(issued.error());
  m_current = std::move(issued.value());
  m_addresses = std::move(addresses);
  m_names = std::move(names);
  m_issuedAt = now;
  return true;
}

}  // namespace vexlo::localcloud
