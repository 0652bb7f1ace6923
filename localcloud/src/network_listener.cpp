/*
 * Manages the TLS listener on the machine's network addresses. open chooses between a
 * user-supplied certificate and a locally created authority whose renewer issues short-lived
 * server certificates. start and then refresh compute the served addresses, renew the certificate
 * for them, and bind or close TLS listeners on the HTTP server. m_mutex guards the SSL context,
 * the port and the serving list, which info, port and the server's context callback read from
 * other threads. The port is taken from the options, or from a file in the data folder that bind
 * writes when the OS picks one.
 */
#include "network_listener.h"

#include <unistd.h>

#include <algorithm>
#include <boost/asio/ssl/context.hpp>
#include <cctype>
#include <chrono>
#include <iostream>

#include "base/atomic_file.h"
#include "http_server.h"
#include "network_address.h"

namespace vexlo::localcloud {

namespace ssl = boost::asio::ssl;

namespace {

std::int64_t wallSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::shared_ptr<ssl::context> baseContext() {
  auto context = std::make_shared<ssl::context>(ssl::context::tls_server);
  // Disables SSLv2, SSLv3, TLS 1.0 and 1.1 and compression, so clients need TLS 1.2 or later.
  context->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                       ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 | ssl::context::no_compression |
                       ssl::context::single_dh_use);
  return context;
}

// "<hostname>.local" when the machine's name is one plain label: phones on the
// same network find it by multicast DNS, and the authority may vouch for it.
std::optional<std::string> localName() {
  char buffer[256] = {};
  // The buffer starts zeroed and one byte is held back, so the name stays terminated even if
  // gethostname truncates it.
  if (::gethostname(buffer, sizeof buffer - 1) != 0) return std::nullopt;
  std::string name(buffer);
  // Only a single DNS label qualifies: 1 to 63 characters, letters, digits or hyphens, and no
  // hyphen at either end. A dotted name such as "box.lan" yields nothing.
  if (name.empty() || name.size() > 63 || name.front() == '-' || name.back() == '-') return std::nullopt;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return std::nullopt;
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return name + ".local";
}

std::optional<std::uint16_t> rememberedPort(const std::filesystem::path& file) {
  auto text = readFileIfExists(file);
  if (!text || !text->has_value()) return std::nullopt;
  try {
    // stoi stops at the first non-digit, so the stored "8443\n" reads as 8443. Text that does not
    // start with a number throws and is ignored, and 0 or values above 65535 are refused.
    const int port = std::stoi(**text);
    if (port > 0 && port < 65536) return static_cast<std::uint16_t>(port);
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

}  // namespace

Result<std::unique_ptr<NetworkListener>> NetworkListener::open(const ServerOptions& options,
                                                               std::function<std::int64_t()> clockSeconds) {
  std::unique_ptr<NetworkListener> self(new NetworkListener());
  self->m_options = options;
  // Injected clocks and address sources let tests control time and the interface list; production
  // uses the wall clock and the OS list.
  self->m_clock = clockSeconds ? std::move(clockSeconds) : std::function<std::int64_t()>(wallSeconds);
  if (!self->m_options.network.addresses) self->m_options.network.addresses = systemAddresses;
  self->m_policy.allowSignUp = options.network.allowSignUp;
  for (const auto& limit : options.network.limits) {
    if (!parseLimitSetting(limit, self->m_policy.limits)) return makeError("Not a request limit: " + limit);
  }
  const auto& net = options.network;
  // Certificate and key files must be given together or not at all.
  if (net.certificateFile.empty() != net.keyFile.empty()) {
    return makeError("An own certificate needs both its certificate file and its key file");
  }
  if (!net.certificateFile.empty()) {
    auto context = baseContext();
    boost::system::error_code ec;
    context->use_certificate_chain_file(net.certificateFile.string(), ec);
    if (ec) return makeError("Cannot use the certificate " + net.certificateFile.string() + ": " + ec.message());
    context->use_private_key_file(net.keyFile.string(), ssl::context::pem, ec);
    if (ec) return makeError("Cannot use the key " + net.keyFile.string() + ": " + ec.message());
    // Confirms that the loaded key belongs to the loaded certificate before the listener serves
    // with them.
    if (SSL_CTX_check_private_key(context->native_handle()) != 1) {
      return makeError("The key " + net.keyFile.string() + " does not belong to " + net.certificateFile.string());
    }
    auto pem = readFileIfExists(net.certificateFile);
    if (!pem || !pem->has_value()) return makeError("Cannot read " + net.certificateFile.string());
    // The user's certificate supplies the fingerprint and host names reported by info. This path
    // creates no authority and no renewer, so renew does nothing for it.
    auto fingerprint = pemFingerprint(**pem);
    if (!fingerprint) return makeError(fingerprint.error());
    auto names = pemDnsNames(**pem);
    if (!names) return makeError(names.error());
    self->m_fingerprint = fingerprint.value();
    self->m_names = names.value();
    self->m_context = std::move(context);
    return self;
  }
  auto authority = LocalAuthority::loadOrCreate(options.dataDir, self->m_clock());
  if (!authority) return makeError(authority.error());
  self->m_authority.emplace(std::move(authority.value()));
  self->m_fingerprint = self->m_authority->fingerprint();
  // Server certificates from the authority last seven days (kCertificateLifetime) and are issued
  // for the served addresses plus the .local name.
  self->m_renewer = std::make_unique<CertificateRenewer>(*self->m_authority, kCertificateLifetime, self->m_clock);
  if (auto name = localName()) self->m_names.push_back(*name);
  return self;
}

NetworkListener::~NetworkListener() = default;

std::vector<std::string> NetworkListener::servedAddresses() const {
  auto addresses = m_options.network.addresses();
  // With a user certificate, every address from the source is served; only the local authority is
  // limited to private ones.
  std::erase_if(addresses, [this](const std::string& a) {
    // The local authority may only vouch for private addresses; a public one
    // would need a certificate of the user's own.
    return m_authority && !isPrivateNetworkAddress(a);
  });
  // Sorted and deduplicated here because refresh compares this list with the served set and
  // searches it with binary_search.
  std::sort(addresses.begin(), addresses.end());
  addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
  return addresses;
}

Status NetworkListener::renew(const std::vector<std::string>& addresses) {
  // Without a renewer, or with nothing to name, the current context is kept.
  if (!m_renewer || (addresses.empty() && m_names.empty())) return okStatus();
  auto renewed = m_renewer->update(addresses, m_names);
  if (!renewed) return makeError(renewed.error());
  // The renewer reports whether it issued a new certificate; if not, the existing context stays in
  // place.
  if (!renewed.value()) return okStatus();
  auto context = baseContext();
  const auto& issued = m_renewer->current();
  boost::system::error_code ec;
  // The authority goes with the server's certificate: a client that trusts
  // it by its fingerprint (a desktop using this cloud) checks the signature
  // itself, and a phone that installed it ignores the copy.
  const std::string chain = issued.certificatePem + m_authority->certificatePem();
  context->use_certificate_chain(boost::asio::buffer(chain), ec);
  if (!ec) context->use_private_key(boost::asio::buffer(issued.keyPem), ssl::context::pem, ec);
  if (ec) return makeError("Cannot use the new server certificate: " + ec.message());
  // The swap is the only step under the lock. A context already handed out through context() stays
  // alive through its shared_ptr while the new one takes its place.
  std::lock_guard lock(m_mutex);
  m_context = std::move(context);
  return okStatus();
}

std::shared_ptr<ssl::context> NetworkListener::context() const {
  std::lock_guard lock(m_mutex);
  return m_context;
}

void NetworkListener::bind(HttpServer& http, const std::vector<std::string>& addresses) {
  // The listener asks for the context through this callback instead of getting a fixed copy, so a
  // later renew reaches new connections without rebinding.
  const auto source = [this] { return context(); };
  std::uint16_t port;
  {
    std::lock_guard lock(m_mutex);
    port = m_port;
  }
  for (const auto& address : addresses) {
    auto bound = http.listenTls(address, port, source);
    // The retry applies only to a remembered port, with no port set in the options and nothing
    // bound yet. For example, if 8443 is taken on the first address, port becomes 0, the OS
    // assigns one such as 50123, and the remaining addresses use it.
    if (!bound && port != 0 && m_options.network.port == 0 && http.tlsAddresses().empty()) {
      // The remembered port is taken: a new one beats not serving at all.
      std::cerr << "[LocalCloud] " << bound.error() << "; choosing another port" << std::endl;
      port = 0;
      bound = http.listenTls(address, port, source);
    }
    if (!bound) {
      std::cerr << "[LocalCloud] " << bound.error() << std::endl;
      continue;
    }
    // A port chosen by the OS is saved to the data folder so that the next start reuses it. A
    // failed save is logged and serving continues.
    if (port == 0) {
      port = bound.value();
      if (auto s = writeFileAtomically(m_options.dataDir / kPortFile, std::to_string(port) + "\n"); !s) {
        std::cerr << "[LocalCloud] Cannot remember the network port: " << s.error() << std::endl;
      }
    }
  }
  std::lock_guard lock(m_mutex);
  m_port = port;
}

Status NetworkListener::start(HttpServer& http) {
  {
    std::lock_guard lock(m_mutex);
    // An explicit port wins over the remembered one; 0 lets the first bind ask the OS for a port.
    m_port = m_options.network.port ? m_options.network.port
                                    : rememberedPort(m_options.dataDir / kPortFile).value_or(std::uint16_t{0});
  }
  const auto addresses = servedAddresses();
  // The certificate is issued before any bind, so the first TLS handshake already has a context. A
  // failure aborts start.
  if (auto s = renew(addresses); !s) return s;
  bind(http, addresses);
  const auto serving = http.tlsAddresses();
  std::lock_guard lock(m_mutex);
  // Records what actually bound, which can be fewer addresses than were asked for.
  m_addresses.assign(serving.begin(), serving.end());
  return okStatus();
}

void NetworkListener::refresh(HttpServer& http) {
  const auto addresses = servedAddresses();
  // Renewal failures are logged but do not stop the refresh, so the previous certificate keeps
  // serving.
  if (auto s = renew(addresses); !s) std::cerr << "[LocalCloud] " << s.error() << std::endl;
  const auto serving = http.tlsAddresses();
  // An unchanged address set returns here, without closing, binding or logging anything.
  if (std::vector<std::string>(serving.begin(), serving.end()) == addresses) return;
  for (const auto& gone : serving) {
    if (!std::binary_search(addresses.begin(), addresses.end(), gone)) http.closeTls(gone);
  }
  std::vector<std::string> added;
  for (const auto& a : addresses) {
    if (!serving.contains(a)) added.push_back(a);
  }
  // New addresses are bound on the port already in use, or on a new one if that fails.
  bind(http, added);
  const auto now = http.tlsAddresses();
  std::string list;
  for (const auto& a : now) list += (list.empty() ? "" : ", ") + a;
  std::cerr << "[LocalCloud] Network addresses changed; serving TLS on " << (list.empty() ? "none" : list) << std::endl;
  std::lock_guard lock(m_mutex);
  m_addresses.assign(now.begin(), now.end());
}

NetworkInfo NetworkListener::info() const {
  NetworkInfo out;
  std::lock_guard lock(m_mutex);
  out.listening = !m_addresses.empty();
  out.port = m_port;
  // An own certificate names the host it is for (a tailnet name, say): that name first.
  if (!m_authority && out.listening) {
    for (const auto& n : m_names) out.urls.push_back("https://" + n + ":" + std::to_string(m_port) + "/");
  }
  for (const auto& a : m_addresses) out.urls.push_back("https://" + hostForm(a) + ":" + std::to_string(m_port) + "/");
  out.fingerprint = m_fingerprint;
  if (m_authority) out.authorityFile = m_options.dataDir / LocalAuthority::kCertificateFile;
  return out;
}

std::uint16_t NetworkListener::port() const {
  std::lock_guard lock(m_mutex);
  return m_port;
}

// Gives an empty string when a user certificate is in use, since there is no authority to hand
// out.
std::string NetworkListener::authorityDer() const { return m_authority ? m_authority->certificateDer() : ""; }

}  // namespace vexlo::localcloud
