#pragma once
// A loopback stand-in for Firebase Auth, Firestore and Storage that the
// unmodified Firebase web SDK talks to in emulator mode. One port serves all
// three; everything lives under dataDir and survives a restart.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"

namespace vexlo::localcloud {

struct ServerOptions {
  std::filesystem::path dataDir;  // SQLite db, token secret (0600), storage blobs
  std::uint16_t port = 0;         // 0: pick a free loopback port
  std::string projectId = "vexlo-local";
  bool autoVerify = false;                                 // new accounts verified at once
  std::vector<std::string> allowedOrigins = {"app://ui"};  // exact CORS allow-list
  std::filesystem::path siteDir;                           // built mobile client served at /mobile/ (empty: none)
};

class ServerImpl;

class Server {
 public:
  static vexlo::Result<std::unique_ptr<Server>> start(ServerOptions options);  // runs its own threads
  std::uint16_t port() const;
  void stop();  // idempotent; destructor stops too
  ~Server();

  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

 private:
  explicit Server(std::unique_ptr<ServerImpl> impl);
  std::unique_ptr<ServerImpl> m_impl;
};

}  // namespace vexlo::localcloud
