#include "shell/page_cloud.h"

#include <iostream>

#if defined(VEXLO_HAVE_LOCALCLOUD)
#include "localcloud/server.h"
#endif

namespace vexlo::shell {

struct PageCloud::Local {
#if defined(VEXLO_HAVE_LOCALCLOUD)
  std::unique_ptr<localcloud::Server> server;
#endif
};

PageCloud::~PageCloud() = default;

Result<std::unique_ptr<PageCloud>> PageCloud::start(const std::filesystem::path& appDataDir, bool autoVerify) {
  std::unique_ptr<PageCloud> cloud(new PageCloud());
  cloud->m_firebase = firebaseFromBuild();
  if (cloud->m_firebase) return cloud;
#if defined(VEXLO_HAVE_LOCALCLOUD)
  localcloud::ServerOptions options;
  options.dataDir = appDataDir / "localcloud";
  options.projectId = kLocalProjectId;
  options.autoVerify = autoVerify;
  options.allowedOrigins = {"app://ui"};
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
#if defined(VEXLO_HAVE_LOCALCLOUD)
  if (m_local && m_local->server) return m_local->server->port();
#endif
  return std::nullopt;
}

std::function<Json(const std::string&)> PageCloud::pendingActions() const {
#if defined(VEXLO_HAVE_LOCALCLOUD)
  if (m_local && m_local->server) {
    const localcloud::Server* server = m_local->server.get();
    return [server](const std::string& email) {
      Json list = Json::array();
      for (const auto& action : server->pendingActions(email)) {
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

void PageCloud::stop() {
#if defined(VEXLO_HAVE_LOCALCLOUD)
  if (m_local && m_local->server) m_local->server->stop();
#endif
}

}  // namespace vexlo::shell
