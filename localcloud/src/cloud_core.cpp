/*
 * Builds the local cloud from its data directory and takes each request through a fixed series of
 * checks: Host, preflight, Origin and the network gate. It then offers the request in turn to the
 * authority certificate, the static site, Firestore, Auth and Storage, and the first one that
 * claims it answers. open wires the shared state and the services that borrow references to it.
 * The destructor tears them down in an order that keeps those references valid. route is the one
 * entry point and turns any escaped exception into a 500. Network requests are refused until
 * enableNetwork has set up the gate.
 */
#include "cloud_core.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <iostream>

#include "auth_service.h"
#include "cloud_state.h"
#include "cors_guard.h"
#include "document_store.h"
#include "firestore_service.h"
#include "network_address.h"
#include "sqlite_db.h"
#include "static_site.h"
#include "storage_service.h"
#include "timestamp.h"
#include "token_signer.h"

namespace vexlo::localcloud {

namespace {

// Adds the CORS answer to whatever the handler sends.
class CorsChannel : public ResponseChannel {
 public:
  CorsChannel(ChannelPtr inner, const CorsGuard& guard, std::string origin)
      : m_inner(std::move(inner)), m_guard(guard), m_origin(std::move(origin)) {}
  // Only the two calls that send headers are decorated; write, end and the rest pass straight
  // through, since by then the headers have gone out.
  void respond(HttpResponse r) override {
    m_guard.decorate(r, m_origin);
    m_inner->respond(std::move(r));
  }
  void beginStream(HttpResponse r) override {
    m_guard.decorate(r, m_origin);
    m_inner->beginStream(std::move(r));
  }
  void write(std::string d) override { m_inner->write(std::move(d)); }
  void end() override { m_inner->end(); }
  bool closed() const override { return m_inner->closed(); }
  void onClose(std::function<void()> cb) override { m_inner->onClose(std::move(cb)); }

 private:
  ChannelPtr m_inner;
  const CorsGuard& m_guard;
  std::string m_origin;
};

// Same error shape as the service answers, but without a "status" string, e.g.
// {"error":{"code":403,"message":"Host not allowed"}}.
HttpResponse plainError(int status, const std::string& message) {
  return jsonResponse(status, Json{{"error", {{"code", status}, {"message", message}}}}.dump());
}

}  // namespace

// Each step needs the one before it: the store is opened over the database, the state over both,
// Auth over the state and signer, and Firestore and Storage over the state and Auth; the first
// failure returns its error and nothing is kept.
Result<std::unique_ptr<CloudCore>> CloudCore::open(const ServerOptions& options, std::function<std::uint16_t()> port,
                                                   Clock clock) {
  std::unique_ptr<CloudCore> core(new CloudCore());
  core->m_port = std::move(port);
  core->m_guard = std::make_unique<CorsGuard>(options.allowedOrigins);
  auto db = SqliteDb::open(options.dataDir / "localcloud.db");
  if (!db) return makeError(db.error());
  core->m_db = std::move(db.value());
  auto store = DocumentStore::open(*core->m_db);
  if (!store) {
    return makeError("Cannot use the local cloud's database " + core->m_db->file().string() + ": " + store.error());
  }
  core->m_store = std::move(store.value());
  auto signer = TokenSigner::load(options.dataDir / "token-secret", options.projectId);
  if (!signer) return makeError(signer.error());
  core->m_signer = std::make_unique<TokenSigner>(std::move(signer.value()));
  auto adminSecret = loadOrCreateSecret(options.dataDir / "admin-secret");
  if (!adminSecret) return makeError(adminSecret.error());
  core->m_state = std::make_unique<CloudState>(*core->m_db, *core->m_store, options.projectId);
  core->m_state->setWriteHealthObserver(options.onWriteHealth);
  AuthOptions auth;
  auth.autoVerify = options.autoVerify;
  // The admin secret is handed to Auth as hex, so the Bearer value a client sends is the hex text.
  auth.adminSecret = hexEncode(adminSecret.value());
  auth.printActionLinks = options.printActionLinks;
  // The port is asked for on each call, so links use the port bound after open returns; the raw
  // pointer is only used while the core, which owns Auth, is alive.
  auth.baseUrl = [raw = core.get()] { return "http://127.0.0.1:" + std::to_string(raw->m_port()); };
  // Auth and Storage share one wall clock, the real one unless a test passes its own.
  if (!clock) clock = Clock(wallClockMicros);
  auth.clock = clock;
  core->m_auth = std::make_unique<AuthService>(*core->m_state, *core->m_signer, std::move(auth));
  core->m_firestore = std::make_unique<FirestoreService>(*core->m_state, *core->m_auth);
  core->m_storage = std::make_unique<StorageService>(*core->m_state, *core->m_auth, options.dataDir / "blobs", clock);
  if (!options.siteDir.empty()) {
    core->m_site = std::make_unique<StaticSite>("/mobile", options.siteDir, siteInitJson(options.projectId));
  }
  return core;
}

CloudCore::~CloudCore() {
  // Streams first: they hold listeners registered with the state.
  m_firestore.reset();
  m_storage.reset();
  m_auth.reset();
  m_state.reset();
  m_store.reset();
  m_db.reset();
}

void CloudCore::enableNetwork(NetworkPolicy policy, std::function<std::uint16_t()> networkPort,
                              std::vector<std::string> names, std::string authorityDer, RateLimiter::Clock clock) {
  if (!clock) {
    // The gate's rate limiter gets a steady, monotonic microsecond clock by default, so wall-clock
    // changes do not move its windows.
    clock = [] {
      return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count();
    };
  }
  m_gate = std::make_unique<NetworkGate>(policy, std::move(clock));
  m_networkPort = std::move(networkPort);
  m_networkNames = std::move(names);
  m_authorityDer = std::move(authorityDer);
}

bool CloudCore::networkHostAllowed(const HttpRequest& request) const {
  const std::string host = request.header("Host");
  const std::string port = ":" + std::to_string(m_networkPort());
  if (!request.localAddress.empty() && host == hostForm(request.localAddress) + port) return true;
  return std::any_of(m_networkNames.begin(), m_networkNames.end(),
                     [&](const std::string& name) { return host == name + port; });
}

void CloudCore::route(HttpRequest request, const ChannelPtr& channel) {
  try {
    dispatch(request, channel);
  } catch (const std::exception& e) {
    // The raw path is percent-encoded before it is logged.
    std::cerr << "[LocalCloud] Failed to handle " << request.method << " " << percentEncode(request.rawPath) << ": "
              << e.what() << std::endl;
    channel->respond(plainError(500, "Internal error"));
  } catch (...) {
    std::cerr << "[LocalCloud] Failed to handle " << request.method << " " << percentEncode(request.rawPath)
              << std::endl;
    channel->respond(plainError(500, "Internal error"));
  }
}

void CloudCore::dispatch(HttpRequest& request, const ChannelPtr& channel) {
  const std::string origin = request.header("Origin");
  if (request.network) {
    // Only the server itself marks a request as from the network; without the gate there is no such door.
    if (!m_gate || !networkHostAllowed(request)) {
      channel->respond(plainError(403, "Host not allowed"));
      return;
    }
  } else if (!m_guard->hostAllowed(request.header("Host"), m_port())) {
    channel->respond(plainError(403, "Host not allowed"));
    return;
  }
  // Preflights are answered before the origin and gate checks; the guard gives its own 403 to a
  // refused origin.
  if (request.method == "OPTIONS") {
    channel->respond(m_guard->preflight(request));
    return;
  }
  // The served phone client, same origin.
  const bool ownPage =
      m_site && (request.network ? origin == "https://" + request.header("Host") : isOwnOrigin(origin, m_port()));
  if (!ownPage && !m_guard->originAllowed(origin)) {
    channel->respond(plainError(403, "Origin not allowed"));
    return;
  }
  if (request.network) {
    if (auto refused = m_gate->check(request)) {
      // A refusal from the gate still carries the CORS headers, so a browser page can read it.
      m_guard->decorate(*refused, origin);
      channel->respond(std::move(*refused));
      return;
    }
  }
  if (request.method == "GET" && request.path == "/lan-authority.crt" && !m_authorityDer.empty()) {
    // Public by nature: what a phone installs to trust this cloud's network listener.
    HttpResponse r;
    r.body = m_authorityDer;
    r.header("Content-Type", "application/x-x509-ca-cert");
    r.header("Content-Disposition", "attachment; filename=\"vexlo-local-authority.crt\"");
    r.header("X-Content-Type-Options", "nosniff");
    channel->respond(std::move(r));
    return;
  }
  // Site answers go out without CORS headers, as they are same-origin.
  if (m_site) {
    if (auto r = m_site->handle(request)) {
      channel->respond(std::move(*r));
      return;
    }
  }
  // Shared so that Firestore can keep the channel for a stream that outlives this call.
  auto cors = std::make_shared<CorsChannel>(channel, *m_guard, origin);
  // True means Firestore took the request and answers through the channel itself.
  if (m_firestore->handle(request, cors)) return;
  if (auto r = m_auth->handle(request)) {
    cors->respond(std::move(*r));
    return;
  }
  if (auto r = m_storage->handle(request)) {
    cors->respond(std::move(*r));
    return;
  }
  cors->respond(jsonResponse(404, R"({"error":{"code":404,"message":"Not found","status":"NOT_FOUND"}})"));
}

// Only std::exception is caught here; if the Firestore tick throws, the gate is not pruned this
// round.
void CloudCore::tick() {
  try {
    m_firestore->tick();
    if (m_gate) m_gate->prune();
  } catch (const std::exception& e) {
    std::cerr << "[LocalCloud] Failed in the periodic tick: " << e.what() << std::endl;
  }
}

void CloudCore::closeAll() { m_firestore->closeAll(); }

std::vector<PendingAction> CloudCore::pendingActions(const std::optional<std::string>& email) {
  return m_auth->pendingActions(email);
}

}  // namespace vexlo::localcloud
