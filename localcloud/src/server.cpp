#include "localcloud/server.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/steady_timer.hpp>
#include <iostream>
#include <thread>

#include "auth_service.h"
#include "cloud_state.h"
#include "cors_guard.h"
#include "document_store.h"
#include "firestore_service.h"
#include "http_server.h"
#include "sqlite_db.h"
#include "static_site.h"
#include "storage_service.h"
#include "token_signer.h"

namespace vexlo::localcloud {

namespace {

constexpr int kIoThreads = 4;
constexpr auto kTickInterval = std::chrono::seconds(5);

// Adds the CORS answer to whatever the handler sends.
class CorsChannel : public ResponseChannel {
 public:
  CorsChannel(ChannelPtr inner, const CorsGuard& guard, std::string origin)
      : m_inner(std::move(inner)), m_guard(guard), m_origin(std::move(origin)) {}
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

}  // namespace

class ServerImpl {
 public:
  explicit ServerImpl(ServerOptions options) : m_options(std::move(options)), m_guard(m_options.allowedOrigins) {}
  ~ServerImpl() {
    stop();
    m_http.reset();
    m_storage.reset();
    m_site.reset();
    m_firestore.reset();
    m_auth.reset();
    m_state.reset();
    m_store.reset();
    m_db.reset();
    if (m_lockFd >= 0) ::close(m_lockFd);  // releases the lock last
  }

  Status start() {
    std::error_code ec;
    std::filesystem::create_directories(m_options.dataDir, ec);
    if (ec) return makeError("Failed to create data directory: " + ec.message());
    std::filesystem::permissions(m_options.dataDir, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, ec);
    // One server per data directory: a second one would fork the version clock.
    m_lockFd = ::open((m_options.dataDir / "lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_lockFd < 0 || ::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0) {
      return makeError("Local cloud data directory is in use: " + m_options.dataDir.string());
    }
    auto db = SqliteDb::open(m_options.dataDir / "localcloud.db");
    if (!db) return makeError(db.error());
    m_db = std::move(db.value());
    auto store = DocumentStore::open(*m_db);
    if (!store) return makeError(store.error());
    m_store = std::move(store.value());
    auto signer = TokenSigner::load(m_options.dataDir / "token-secret", m_options.projectId);
    if (!signer) return makeError(signer.error());
    m_signer.emplace(std::move(signer.value()));
    m_state = std::make_unique<CloudState>(*m_db, *m_store, m_options.projectId);
    m_auth = std::make_unique<AuthService>(*m_state, *m_signer, m_options.autoVerify,
                                           [this] { return "http://127.0.0.1:" + std::to_string(m_port); });
    m_firestore = std::make_unique<FirestoreService>(*m_state, *m_auth);
    m_storage = std::make_unique<StorageService>(*m_state, *m_auth, m_options.dataDir / "blobs");
    if (!m_options.siteDir.empty()) {
      m_site = std::make_unique<StaticSite>("/mobile", m_options.siteDir, siteInitJson(m_options.projectId));
    }
    m_http = std::make_unique<HttpServer>(
        m_io, [this](HttpRequest req, ChannelPtr ch) { route(std::move(req), std::move(ch)); });
    auto port = m_http->listen(m_options.port);
    if (!port) return makeError(port.error());
    m_port = port.value();
    scheduleTick();
    for (int i = 0; i < kIoThreads; ++i) m_threads.emplace_back([this] { m_io.run(); });
    return okStatus();
  }

  void stop() {
    if (m_stopped.exchange(true)) return;
    if (m_firestore) m_firestore->closeAll();
    if (m_http) m_http->stop();
    m_timer.cancel();
    m_work.reset();
    // Let the I/O threads close the connections, so peers see the end at once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!m_threads.empty() && !m_http->idle() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    m_io.stop();
    for (auto& t : m_threads) {
      if (t.joinable()) t.join();
    }
    m_threads.clear();
  }

  std::uint16_t port() const { return m_port; }

 private:
  void scheduleTick() {
    m_timer.expires_after(kTickInterval);
    m_timer.async_wait([this](boost::system::error_code ec) {
      if (ec || m_stopped) return;
      m_firestore->tick();
      scheduleTick();
    });
  }

  void route(HttpRequest request, ChannelPtr channel) {
    const std::string origin = request.header("Origin");
    if (!m_guard.hostAllowed(request.header("Host"), m_port)) {
      HttpResponse r = jsonResponse(403, R"({"error":{"code":403,"message":"Host not allowed"}})");
      channel->respond(r);
      return;
    }
    if (request.method == "OPTIONS") {
      channel->respond(m_guard.preflight(request));
      return;
    }
    const bool ownPage = m_site && isOwnOrigin(origin, m_port);  // the served client, same origin
    if (!ownPage && !m_guard.originAllowed(origin)) {
      channel->respond(jsonResponse(403, R"({"error":{"code":403,"message":"Origin not allowed"}})"));
      return;
    }
    if (m_site) {
      if (auto r = m_site->handle(request)) {
        channel->respond(std::move(*r));
        return;
      }
    }
    auto cors = std::make_shared<CorsChannel>(std::move(channel), m_guard, origin);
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

  ServerOptions m_options;
  CorsGuard m_guard;
  boost::asio::io_context m_io;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> m_work = boost::asio::make_work_guard(m_io);
  boost::asio::steady_timer m_timer{m_io};
  std::unique_ptr<SqliteDb> m_db;
  std::unique_ptr<DocumentStore> m_store;
  std::optional<TokenSigner> m_signer;
  std::unique_ptr<CloudState> m_state;
  std::unique_ptr<AuthService> m_auth;
  std::unique_ptr<FirestoreService> m_firestore;
  std::unique_ptr<StorageService> m_storage;
  std::unique_ptr<StaticSite> m_site;
  std::unique_ptr<HttpServer> m_http;
  std::vector<std::thread> m_threads;
  std::atomic<bool> m_stopped{false};
  std::uint16_t m_port = 0;
  int m_lockFd = -1;
};

Server::Server(std::unique_ptr<ServerImpl> impl) : m_impl(std::move(impl)) {}

Result<std::unique_ptr<Server>> Server::start(ServerOptions options) {
  auto impl = std::make_unique<ServerImpl>(std::move(options));
  if (auto s = impl->start(); !s) return makeError(s.error());
  return std::unique_ptr<Server>(new Server(std::move(impl)));
}

std::uint16_t Server::port() const { return m_impl->port(); }

void Server::stop() {
  if (m_impl) m_impl->stop();
}

Server::~Server() { stop(); }

}  // namespace vexlo::localcloud
