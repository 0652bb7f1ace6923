/*
 * Accepts or refuses a server's DER chain against a pinned fingerprint. Each certificate is
 * parsed, and the one whose SHA-256 fingerprint equals the pin becomes the only anchor of a fresh
 * OpenSSL store. The other non-leaf certificates serve as untrusted intermediates, and the leaf is
 * verified for the host at the caller's time. derFingerprint yields the same text the comparison
 * uses.
 */
#include "shell/cloud_pin.h"

#include <arpa/inet.h>

#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <memory>

namespace vexlo::shell {
namespace {

struct X509Free {
  void operator()(X509* c) const { X509_free(c); }
};
struct StoreFree {
  void operator()(X509_STORE* s) const { X509_STORE_free(s); }
};
struct StoreContextFree {
  void operator()(X509_STORE_CTX* s) const { X509_STORE_CTX_free(s); }
};
struct StackFree {
  void operator()(STACK_OF(X509) * s) const { sk_X509_pop_free(s, X509_free); }
};
using Certificate = std::unique_ptr<X509, X509Free>;

Certificate parseDer(const std::string& der) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
  return Certificate(d2i_X509(nullptr, &bytes, static_cast<long>(der.size())));
}

// Uppercase hex pairs joined by colons, so 32 digest bytes give 95 characters (bytes 0x0A 0xFF
// give "0A:FF"); a failed digest gives an empty string.
std::string fingerprintOf(X509* cert) {
  static const char* kHex = "0123456789ABCDEF";
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (X509_digest(cert, EVP_sha256(), digest, &size) != 1) return {};
  std::string out;
  for (unsigned int i = 0; i < size; ++i) {
    if (i) out += ':';
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0xF];
  }
  return out;
}

// One buffer fits both families; a host that parses as either is checked as an IP address, not a
// DNS name.
bool isIpAddress(const std::string& host) {
  unsigned char buffer[sizeof(in6_addr)];
  return inet_pton(AF_INET, host.c_str(), buffer) == 1 || inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

}  // namespace

std::string derFingerprint(const std::string& der) {
  auto cert = parseDer(der);
  return cert ? fingerprintOf(cert.get()) : std::string();
}

bool chainMatchesPin(const PinCheck& check) {
  // An empty pin, chain or host refuses at once, as does any certificate that fails to parse.
  if (check.fingerprint.empty() || check.chainDer.empty() || check.host.empty()) return false;
  std::vector<Certificate> chain;
  for (const auto& der : check.chainDer) {
    auto cert = parseDer(der);
    if (!cert) return false;
    chain.push_back(std::move(cert));
  }
  X509* pinned = nullptr;
  for (const auto& cert : chain) {
    // With several matches, the last one becomes the anchor.
    if (fingerprintOf(cert.get()) == check.fingerprint) pinned = cert.get();
  }
  if (pinned == nullptr) return false;

  // The pinned certificate is the only trust anchor; the rest of what the
  // server sent may only serve as intermediates on the way to it.
  std::unique_ptr<X509_STORE, StoreFree> store(X509_STORE_new());
  std::unique_ptr<STACK_OF(X509), StackFree> untrusted(sk_X509_new_null());
  std::unique_ptr<X509_STORE_CTX, StoreContextFree> context(X509_STORE_CTX_new());
  if (!store || !untrusted || !context || X509_STORE_add_cert(store.get(), pinned) != 1) return false;
  // Index 0 is the leaf under verification, so intermediates start at 1, and the anchor is left
  // out of them.
  for (std::size_t i = 1; i < chain.size(); ++i) {
    if (chain[i].get() == pinned) continue;
    // The stack frees its entries on destruction while the vector frees its own, so each pushed
    // certificate takes an extra reference; a failed push drops it again.
    X509_up_ref(chain[i].get());
    if (sk_X509_push(untrusted.get(), chain[i].get()) == 0) {
      X509_free(chain[i].get());
      return false;
    }
  }
  if (X509_STORE_CTX_init(context.get(), store.get(), chain.front().get(), untrusted.get()) != 1) return false;
  X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(context.get());
  // A pinned server certificate (not an authority) is an anchor of its own.
  X509_VERIFY_PARAM_set_flags(param, X509_V_FLAG_PARTIAL_CHAIN | X509_V_FLAG_USE_CHECK_TIME);
  X509_VERIFY_PARAM_set_time(param, static_cast<time_t>(check.nowSeconds));
  X509_VERIFY_PARAM_set_purpose(param, X509_PURPOSE_SSL_SERVER);
  const int named = isIpAddress(check.host) ? X509_VERIFY_PARAM_set1_ip_asc(param, check.host.c_str())
                                            : X509_VERIFY_PARAM_set1_host(param, check.host.c_str(), 0);
  if (named != 1) return false;
  return X509_verify_cert(context.get()) == 1;
}

}  // namespace vexlo::shell
