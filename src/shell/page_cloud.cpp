#include "shell/page_cloud.h"

#include <charconv>
#include <iostream>
#include <mutex>

#if defined(VEXLO_HAVE_LOCALCLOUD)
#include "localcloud/server.h"
#endif

namespace vexlo::shell {

struct PageCloud::Local {
#if defined(VEXLO_HAVE_LOCALCLOUD)
  // Guards `server` against a facility call while the cloud closes.
  std::mutex mutex;
  std::unique_ptr<localcloud::Server> server;
#endif
};

// Its own lock, not Local's: the cloud calls in holding its lock, while a
// facility call holds Local's lock and then takes the cloud's.
struct PageCloud::HealthRelay {
  std::mutex mutex;
  WriteHealthListener listener;
};

namespace {

constexpr const char* kSeparateCloudVariable = "VEXLO_TEST_CLOUD_PORT";

Result<std::optional<std::uint16_t>> separateCloudPort(const base::EnvLookup& env) {
  const auto value = env(kSeparateCloudVariable);
  if (!value || value->empty()) return std::optional<std::uint16_t>{};
  unsigned port = 0;
  const auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), port);
  if (ec != std::errc() || end != value->data() + value->size() || port == 0 || port > 65535) {
    return makeError(std::string(kSeparateCloudVariable) + " needs a port number from 1 to 65535, not '" + *value +
                     "'");
  }
  return std::optional<std::uint16_t>{static_cast<std::uint16_t>(port)};
}

#if defined(VEXLO_HAVE_LOCALCLOUD)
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
#endif

}  // namespace

PageCloud::~PageCloud() = default;

Result<std::unique_ptr<PageCloud>> PageCloud::start(const std::filesystem::path& appDataDir, bool autoVerify,
                                                    const base::EnvLookup& env) {
  std::unique_ptr<PageCloud> cloud(new PageCloud());
  cloud->m_health = std::make_shared<HealthRelay>();
  cloud->m_firebase = firebaseFromBuild();
  if (cloud->m_firebase) return cloud;
  auto separate = separateCloudPort(env);
  if (!separate) return makeError(separate.error());
  if (*separate) {
    cloud->m_separatePort = *separate;
    std::cout << "[Shell] Local cloud on 127.0.0.1:" << **separate << " (separate, from " << kSeparateCloudVariable
              << ")" << std::endl;
    return cloud;
  }
#if defined(VEXLO_HAVE_LOCALCLOUD)
  localcloud::ServerOptions options;
  options.dataDir = appDataDir / "localcloud";
  options.projectId = kLocalProjectId;
  options.autoVerify = autoVerify;
  options.allowedOrigins = {"app://ui"};
  options.onWriteHealth = [relay = cloud->m_health](localcloud::WriteHealth health) {
    std::lock_guard lock(relay->mutex);
    if (relay->listener) relay->listener(writeHealthName(health));
  };
#if defined(VEXLO_MOBILE_DIR)
  options.siteDir = VEXLO_MOBILE_DIR;  // the phone client, served at /mobile/
#endif
  auto started = localcloud::Server::start(std::move(options));
  if (!started) return makeError("Failed to start the local cloud: " + started.error());
  cloud->m_local = std::make_unique<Local>();
  cloud->m_local->server = std::move(started).value();
  const auto port = cloud->m_local->server->port();
  std::cout << "[Shell] Local cloud on 127.0.0.1:" << port << std::endl;
#if defined(VEXLO_MOBILE_DIR)
  std::cout << "[Shell] Phone client: http://127.0.0.1:" << port
            << "/mobile/ (open it in a browser and sign in with this desktop's account)" << std::endl;
#endif
#else
  (void)appDataDir;
  (void)autoVerify;
  std::cerr << "[Shell] This build has neither a Firebase project nor the local cloud\n";
#endif
  return cloud;
}

std::optional<std::uint16_t> PageCloud::localPort() const {
  if (m_separatePort) return m_separatePort;
#if defined(VEXLO_HAVE_LOCALCLOUD)
  if (m_local && m_local->server) return m_local->server->port();
#endif
  return std::nullopt;
}

std::function<Json(const std::string&)> PageCloud::pendingActions() const {
#if defined(VEXLO_HAVE_LOCALCLOUD)
  if (m_local && m_local->server) {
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
  return {};
}

void PageCloud::setWriteHealthListener(WriteHealthListener listener) {
  std::lock_guard lock(m_health->mutex);
  m_health->listener = std::move(listener);
}

void PageCloud::stop() {
#if defined(VEXLO_HAVE_LOCALCLOUD)
  if (!m_local) return;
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
