/*
 * Runs one local cloud on a data directory. start() creates and locks the directory, opens
 * CloudCore and binds an HttpServer whose handler routes every request into the core. It then
 * optionally adds a NetworkListener, arms a five-second tick, and starts four threads that all run
 * one io_context. stop() runs its body once: it closes the core and HTTP server, waits briefly for
 * connections to drain, then joins the threads. Server is a thin wrapper that exists only after
 * start succeeds and stops on destruction.
 */
#include "localcloud/server.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/steady_timer.hpp>
#include <thread>

#include "cloud_core.h"
#include "http_server.h"
#include "network_listener.h"

namespace vexlo::localcloud {

namespace {

constexpr int kIoThreads = 4;
constexpr auto kTickInterval = std::chrono::seconds(5);

}  // namespace

class ServerImpl {
 public:
  explicit ServerImpl(ServerOptions options) : m_options(std::move(options)) {}
  // Stopping first ensures no handler is still running when the HTTP server, whose handler uses
  // the core, is destroyed before the core.
  ~ServerImpl() {
    stop();
    m_http.reset();
    m_core.reset();
    if (m_lockFd >= 0) ::close(m_lockFd);  // releases the lock last
  }

  Status start() {
    std::error_code ec;
    std::filesystem::create_directories(m_options.dataDir, ec);
    if (ec) return makeError("Failed to create data directory: " + ec.message());
    // Restricts the directory to its owner; any error from this call is not checked.
    std::filesystem::permissions(m_options.dataDir, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, ec);
    // One server per data directory: a second one would fork the version clock.
    m_lockFd = ::open((m_options.dataDir / "lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // LOCK_NB makes a second server fail at once instead of waiting. The lock lasts as long as
    // m_lockFd stays open.
    if (m_lockFd < 0 || ::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0) {
      return makeError("Local cloud data directory is in use: " + m_options.dataDir.string());
    }
    // The core reads the port through m_port, which is 0 until listen below succeeds.
    auto core = CloudCore::open(m_options, [this] { return m_port.load(); });
    if (!core) return makeError(core.error());
    m_core = std::move(core.value());
    m_http = std::make_unique<HttpServer>(
        m_io, [this](HttpRequest req, ChannelPtr ch) { m_core->route(std::move(req), ch); });
    auto port = m_http->listen(m_options.port);
    if (!port) return makeError(port.error());
    m_port = port.value();
    if (m_options.network.enabled) {
      auto network = NetworkListener::open(m_options);
      if (!network) return makeError(network.error());
      m_network = std::move(network.value());
      m_core->enableNetwork(
          m_network->policy(), [n = m_network.get()] { return n->port(); }, m_network->names(),
          m_network->authorityDer());
      // On any early return, Server::start destroys this object; no threads exist yet, so stop
      // skips the drain loop.
      if (auto s = m_network->start(*m_http); !s) return s;
    }
    scheduleTick();
    // Threads start last, so no handler or tick runs before setup is complete.
    for (int i = 0; i < kIoThreads; ++i) m_threads.emplace_back([this] { m_io.run(); });
    return okStatus();
  }

  void stop() {
    // exchange lets only the first caller run the body, whether it comes from Server::stop,
    // ~Server or ~ServerImpl.
    if (m_stopped.exchange(true)) return;
    if (m_core) m_core->closeAll();
    if (m_http) m_http->stop();
    m_timer.cancel();
    m_work.reset();
    // Let the I/O threads close the connections, so peers see the end at once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // Bounded at two seconds. The empty-threads check also keeps a failed start from touching a
    // null m_http.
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
  NetworkInfo network() const { return m_network ? m_network->info() : NetworkInfo{}; }
  std::vector<PendingAction> pendingActions(const std::string& email) const {
    return m_core ? m_core->pendingActions(email) : std::vector<PendingAction>{};
  }

 private:
  void scheduleTick() {
    m_timer.expires_after(kTickInterval);
    m_timer.async_wait([this](boost::system::error_code ec) {
      // Cancellation from stop reports an error, and m_stopped covers a wait that had already
      // fired, so the tick chain ends.
      if (ec || m_stopped) return;
      m_core->tick();
      if (m_network) m_network->refresh(*m_http);
      scheduleTick();
    });
  }

  ServerOptions m_options;
  boost::asio::io_context m_io;
  // Keeps io_context::run from returning while nothing is queued; stop resets it so the threads
  // can finish.
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> m_work = boost::asio::make_work_guard(m_io);
  boost::asio::steady_timer m_timer{m_io};
  std::unique_ptr<CloudCore> m_core;
  std::unique_ptr<HttpServer> m_http;
  std::unique_ptr<NetworkListener> m_network;
  std::vector<std::thread> m_threads;
  std::atomic<bool> m_stopped{false};
  // Atomic because the core reads it from the I/O threads.
  std::atomic<std::uint16_t> m_port{0};
  int m_lockFd = -1;
};
Server::Server(std::unique_ptr<ServerImpl> impl) : m_impl(std::move(impl)) {}

Result<std::unique_ptr<Server>> Server::start(ServerOptions options) {
  auto impl = std::make_unique<ServerImpl>(std::move(options));
  if (auto s = impl->start(); !s) return makeError(s.error());
  // A Server is built only after start succeeds; on failure the impl's destructor undoes the
  // partial start.
  return std::unique_ptr<Server>(new Server(std::move(impl)));
}

std::uint16_t Server::port() const { return m_impl->port(); }

NetworkInfo Server::network() const { return m_impl->network(); }

std::vector<PendingAction> Server::pendingActions(const std::string& email) const {
  return m_impl->pendingActions(email);
}

void Server::stop() {
  if (m_impl) m_impl->stop();
}

Server::~Server() { stop(); }

}  // namespace vexlo::localcloud
