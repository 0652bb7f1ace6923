#pragma once
// Everything the local cloud does for one request, without sockets: the
// origin and host checks, the Auth, Firestore and Storage routes, and the
// last guard that turns any escaped failure into a 500 answer. The HTTP
// server, the tests and the fuzz target all enter here.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/result.h"
#include "http_types.h"
#include "localcloud/server.h"
#include "network_gate.h"

namespace vexlo::localcloud {

class AuthService;
class CloudState;
class CorsGuard;
class DocumentStore;
class FirestoreService;
class SqliteDb;
class StaticSite;
class StorageService;
class TokenSigner;

class CloudCore {
 public:
  using Clock = std::function<std::int64_t()>;  // wall-clock microseconds

  // Opens (or creates) the data directory's database and secrets. `port` is
  // asked for on each request (the HTTP server learns it after binding).
  static Result<std::unique_ptr<CloudCore>> open(const ServerOptions& options, std::function<std::uint16_t()> port,
                                                 Clock clock = {});
  ~CloudCore();

  // Serves requests from the network listener too, through the gate. Their
  // Host must name the address they reached, or one of `names`, with the
  // network port; `authorityDer` (may be empty) is offered at /lan-authority.crt.
  void enableNetwork(NetworkPolicy policy, std::function<std::uint16_t()> networkPort, std::vector<std::string> names,
                     std::string authorityDer, RateLimiter::Clock clock = {});

  // Never throws: a failure anywhere below is logged and answered with 500.
  void route(HttpRequest request, const ChannelPtr& channel);
  // Keep-alives, abandoned sessions, expired stream tokens; every few seconds.
  void tick();
  void closeAll();
  std::vector<PendingAction> pendingActions(const std::optional<std::string>& email);

 private:
  CloudCore() = default;
  void dispatch(HttpRequest& request, const ChannelPtr& channel);

  bool networkHostAllowed(const HttpRequest& request) const;

  std::function<std::uint16_t()> m_port;
  std::function<std::uint16_t()> m_networkPort;
  std::vector<std::string> m_networkNames;
  std::string m_authorityDer;
  std::unique_ptr<NetworkGate> m_gate;
  std::unique_ptr<CorsGuard> m_guard;
  std::unique_ptr<SqliteDb> m_db;
  std::unique_ptr<DocumentStore> m_store;
  std::unique_ptr<TokenSigner> m_signer;
  std::unique_ptr<CloudState> m_state;
  std::unique_ptr<AuthService> m_auth;
  std::unique_ptr<FirestoreService> m_firestore;
  std::unique_ptr<StorageService> m_storage;
  std::unique_ptr<StaticSite> m_site;  // the phone client at /mobile/, when configured
};

}  // namespace vexlo::localcloud
