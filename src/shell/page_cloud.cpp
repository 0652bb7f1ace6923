/*
 * Decides at start which cloud the page talks to and runs the embedded local cloud server only
 * when the build has no Firebase project and the user named no cloud of their own. start checks in
 * that order, builds the server options once, and keeps them with the chosen port in Local, so
 * setPhonesOnNetwork can start the server again on the same address with the network listener
 * flipped. Local's mutex orders network, setPhonesOnNetwork, the pendingActions closure and stop
 * against each other. Write-health events reach the page through HealthRelay, a shared object the
 * server's callback holds, so setWriteHealthListener can swap the listener at any time.
 */
#include "shell/page_cloud.h"

#include <iostream>
#include <mutex>

#if defined(VEXLO_HAVE_LOCALCLOUD)
#include "localcloud/server.h"
#endif

namespace vexlo::shell {

struct PageCloud::Local {
#if defined(VEXLO_HAVE_LOCALCLOUD)
  // Guards `server` against a facility call while the cloud closes or starts
  // again with other network options.
  mutable std::mutex mutex;
  // Null after stop(), and also after a failed restart whose rollback failed too; every reader
  // checks it under the mutex.
  std::unique_ptr<localcloud::Server> server;
  // The options the running server was started with, port pinned to the first start's port; each
  // restart copies these.
  localcloud::ServerOptions options;
  // Why the network listener asked for at start is not running.
  std::string networkError;
#endif
};

// Its own lock, not Local's: the cloud calls in holding its lock, while a
// facility call holds Local's lock and then takes the cloud's.
struct PageCloud::HealthRelay {
  std::mutex mutex;
  WriteHealthListener listener;
};

namespace {

#if defined(VEXLO_HAVE_LOCALCLOUD)
// Maps each write state to the word the listener receives; Failing and any value outside the enum
// both give "failing".
const char* writeHealthName(localcloud::WriteHealth health) {
  switch (health) {
    case localcloud::WriteHealth::Stored:
      return "writable";
    case localcloud::WriteHealth::DiskFull:
      return "full";
    case localcloud::WriteHealth::Unwritable:
      return "unwritable";
    case localcloud::WriteHealth::Failing:
      break;
  }
  return "failing";
}

void printNetwork(const localcloud::NetworkInfo& info) {
  // Each URL is joined with "mobile/" directly, as network() does for phoneUrl, so a URL without a
  // trailing slash yields a malformed link.
  for (const auto& url : info.urls) std::cout << "[Shell] Phones on this network: " << url << "mobile/" << std::endl;
  if (!info.fingerprint.empty()) std::cout << "[Shell] Local authority SHA-256 " << info.fingerprint << std::endl;
}
#endif

}  // namespace

PageCloud::~PageCloud() = default;

Result<std::unique_ptr<PageCloud>> PageCloud::start(const std::filesystem::path& appDataDir, bool autoVerify,
                                                    const NetworkSettings& settings) {
  std::unique_ptr<PageCloud> cloud(new PageCloud());
  // Created before any mode is chosen, so setWriteHealthListener can lock it in every mode, even
  // one where no cloud ever calls it.
  cloud->m_health = std::make_shared<HealthRelay>();
  cloud->m_firebase = firebaseFromBuild();
  // A Firebase project takes precedence over both a cloud of the user's own and the embedded one;
  // nothing else is set up.
  if (cloud->m_firebase) return cloud;
  if (settings.ownCloud) {
    cloud->m_ownCloud = settings.ownCloud;
    std::cout << "[Shell] Cloud of your own: " << settings.ownCloud->origin()
              << (settings.ownCloud->fingerprint.empty() ? "" : " (trusted by its SHA-256 fingerprint)") << std::endl;
    return cloud;
  }
#if defined(VEXLO_HAVE_LOCALCLOUD)
  localcloud::ServerOptions options;
  options.dataDir = appDataDir / "localcloud";
  options.projectId = kLocalProjectId;
  options.autoVerify = autoVerify;
  options.allowedOrigins = {"app://ui"};
  // Captures the relay by shared pointer, not this, so the callback stays valid if the server
  // outlives the PageCloud; the listener is read under the relay's own lock.
  options.onWriteHealth = [relay = cloud->m_health](localcloud::WriteHealth health) {
    std::lock_guard lock(relay->mutex);
    if (relay->listener) relay->listener(writeHealthName(health));
  };
#if defined(VEXLO_MOBILE_DIR)
  options.siteDir = VEXLO_MOBILE_DIR;  // the phone client, served at /mobile/
#endif
  options.network.enabled = settings.phonesOnNetwork;
  auto started = localcloud::Server::start(options);
  std::string networkError;
  // Only a start that asked for the network gets a second try; a loopback-only failure goes
  // straight to the error below.
  if (!started && options.network.enabled) {
    // The desktop still works without phones on the network; Settings says why.
    networkError = started.error();
    std::cerr << "[Shell] Phones on this network: " << networkError << "\n";
    options.network.enabled = false;
    started = localcloud::Server::start(options);
  }
  // Reached when the loopback-only retry fails as well, or when the network was never asked for.
  if (!started) return makeError("Failed to start the local cloud: " + started.error());
  cloud->m_local = std::make_unique<Local>();
  cloud->m_local->networkError = std::move(networkError);
  cloud->m_local->server = std::move(started).value();
  const auto port = cloud->m_local->server->port();
  options.port = port;  // a start with other network options keeps the page's address
  cloud->m_local->options = std::move(options);
  std::cout << "[Shell] Local cloud on 127.0.0.1:" << port << std::endl;
#if defined(VEXLO_MOBILE_DIR)
  std::cout << "[Shell] Phone client: http://127.0.0.1:" << port
            << "/mobile/ (open it in a browser and sign in with this desktop's account)" << std::endl;
#endif
  printNetwork(cloud->m_local->server->network());
#else
  (void)appDataDir;
  (void)autoVerify;
  std::cerr << "[Shell] This build has neither a Firebase project nor the local cloud\n";
#endif
  return cloud;
}

std::optional<CloudAddress> PageCloud::address() const {
  if (m_firebase) return std::nullopt;
  if (m_ownCloud) return m_ownCloud;
#if defined(VEXLO_HAVE_LOCALCLOUD)
  // Only while a server runs; after stop() the embedded cloud has no address.
  if (m_local && m_local->server) return loopbackCloud(m_local->server->port());
#endif
  return std::nullopt;
}

Json PageCloud::network() const {
  // Every key starts at its empty value, so the page sees the same shape whether or not an
  // embedded cloud exists.
  Json out = {{"available", false},     {"enabled", false},         {"listening", false},
              {"port", nullptr},        {"urls", Json::array()},    {"phoneUrl", nullptr},
              {"fingerprint", nullptr}, {"authorityFile", nullptr}, {"authorityUrl", nullptr}};
#if defined(VEXLO_HAVE_LOCALCLOUD)
  if (!m_local) return out;
  std::lock_guard lock(m_local->mutex);
  if (!m_local->server) return out;
  out["available"] = true;
  out["enabled"] = m_local->options.network.enabled;
  // Set only when the start-up network attempt failed and no later toggle succeeded, so it comes
  // with enabled false.
  if (!m_local->networkError.empty()) out["error"] = m_local->networkError;
  // Listener details are read only when the network was asked for; otherwise listening, port and
  // urls keep their defaults.
  if (!m_local->options.network.enabled) return out;
  const auto info = m_local->server->network();
  out["listening"] = info.listening;
  out["port"] = info.port;
  out["urls"] = info.urls;
  if (!info.fingerprint.empty()) out["fingerprint"] = info.fingerprint;
  if (!info.urls.empty()) {
    // The first URL is taken as the phone link: a first URL ending in "/" gives that URL plus
    // "mobile/", and the certificate link is built the same way.
    out["phoneUrl"] = info.urls.front() + "mobile/";
    if (!info.authorityFile.empty()) out["authorityUrl"] = info.urls.front() + "lan-authority.crt";
  }
  if (!info.authorityFile.empty()) out["authorityFile"] = info.authorityFile.string();
#endif
  return out;
}

Status PageCloud::setPhonesOnNetwork(bool enabled) {
#if defined(VEXLO_HAVE_LOCALCLOUD)
  if (!m_local) return makeError("Phones on this network need the embedded cloud; this desktop uses another");
  std::lock_guard lock(m_local->mutex);
  if (!m_local->server) return makeError("The local cloud has stopped");
  // Asking for the current state does nothing and keeps the running server.
  if (m_local->options.network.enabled == enabled) return okStatus();
  // Works on a copy so m_local->options stays the last set that started, which the rollback below
  // reuses.
  auto options = m_local->options;
  options.network.enabled = enabled;
  // One server per data folder: the running one closes its database first.
  m_local->server.reset();
  auto started = localcloud::Server::start(options);
  if (!started) {
    // Rollback starts the old options again; if that fails too, server stays null and later calls
    // report the cloud as stopped.
    auto previous = localcloud::Server::start(m_local->options);
    if (previous) m_local->server = std::move(previous).value();
    return makeError("Failed to " + std::string(enabled ? "open" : "close") +
                     " the local cloud to this network: " + started.error());
  }
  m_local->server = std::move(started).value();
  m_local->options = std::move(options);
  // A successful toggle clears the start-up network error, so network() stops reporting it.
  m_local->networkError.clear();
  std::cout << "[Shell] Phones on this network: " << (enabled ? "on" : "off") << std::endl;
  if (enabled) printNetwork(m_local->server->network());
  return okStatus();
#else
  (void)enabled;
  return makeError("This build has no embedded cloud");
#endif
}

std::function<Json(const std::string&)> PageCloud::pendingActions() const {
#if defined(VEXLO_HAVE_LOCALCLOUD)
  if (m_local && m_local->server) {
    // The closure keeps a raw Local pointer, so it must not be called after the PageCloud is
    // destroyed; after stop() it returns an empty list.
    Local* local = m_local.get();
    return [local](const std::string& email) {
      Json list = Json::array();
      std::lock_guard lock(local->mutex);
      if (!local->server) return list;
      for (const auto& action : local->server->pendingActions(email)) {
        list.push_back(Json{{"email", action.email},
                            {"requestType", action.requestType},
                            {"link", action.link},
                            {"expiresAtMs", action.expiresAtMs}});
      }
      return list;
    };
  }
#endif
  // An empty function stands for no embedded cloud; callers test it before calling.
  return {};
}

void PageCloud::setWriteHealthListener(WriteHealthListener listener) {
  std::lock_guard lock(m_health->mutex);
  m_health->listener = std::move(listener);
}

void PageCloud::stop() {
#if defined(VEXLO_HAVE_LOCALCLOUD)
  if (!m_local) return;
  // The server is moved out under the lock and destroyed after the lock is released, so the close
  // runs without Local's mutex held; facility calls arriving meanwhile see a null server and
  // return early.
  std::unique_ptr<localcloud::Server> server;
  {
    std::lock_guard lock(m_local->mutex);
    server = std::move(m_local->server);
  }
  // Destroying it (not only stopping it) closes its database, so the next
  // start finds it whole; the process ends without running destructors.
  server.reset();
#endif
}

}  // namespace vexlo::shell
