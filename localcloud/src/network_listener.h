#pragma once
// Runs the TLS side of the server: which addresses it serves (private ones
// with the local authority, every non-loopback one with an own certificate),
// the port that stays the same across restarts (remembered in the data
// folder), and the certificate, renewed when the addresses change. Asked to
// refresh every few seconds; one log line per change.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "local_authority.h"
#include "localcloud/server.h"
#include "network_gate.h"

namespace boost::asio::ssl {
class context;
}

namespace vexlo::localcloud {

class HttpServer;

class NetworkListener {
 public:
  static constexpr const char* kPortFile = "lan-port";
  static constexpr std::int64_t kCertificateLifetime = std::int64_t{7} * 24 * 3600;

  // Reads the options, the own certificate or the local authority; binds nothing yet.
  static Result<std::unique_ptr<NetworkListener>> open(const ServerOptions& options,
                                                       std::function<std::int64_t()> clockSeconds = {});
  ~NetworkListener();

  Status start(HttpServer& http);
  void refresh(HttpServer& http);

  NetworkInfo info() const;
  std::uint16_t port() const;
  const NetworkPolicy& policy() const { return m_policy; }
  // Host names (not addresses) a request's Host header may carry.
  std::vector<std::string> names() const { return m_names; }
  std::string authorityDer() const;

 private:
  NetworkListener() = default;
  std::vector<std::string> servedAddresses() const;
  Status renew(const std::vector<std::string>& addresses);
  void bind(HttpServer& http, const std::vector<std::string>& addresses);
  std::shared_ptr<boost::asio::ssl::context> context() const;

  ServerOptions m_options;
  NetworkPolicy m_policy;
  std::function<std::int64_t()> m_clock;
  std::optional<LocalAuthority> m_authority;
  std::unique_ptr<CertificateRenewer> m_renewer;
  std::vector<std::string> m_names;
  std::string m_fingerprint;
  mutable std::mutex m_mutex;
  std::shared_ptr<boost::asio::ssl::context> m_context;
  std::uint16_t m_port = 0;
  std::vector<std::string> m_addresses;
};

}  // namespace vexlo::localcloud
