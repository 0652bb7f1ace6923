// vexlo-cloud: runs the local cloud until SIGINT or SIGTERM.
//   vexlo-cloud --port N --data DIR [--project ID] [--auto-verify] [--allow-origin ORIGIN]... [--mobile DIR]

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>

#include "localcloud/server.h"

namespace {

int usage() {
  std::cerr << "usage: vexlo-cloud --port N --data DIR [--project ID] [--auto-verify] [--allow-origin ORIGIN]... "
               "[--mobile DIR]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  vexlo::localcloud::ServerOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (arg == "--port") {
      const char* v = next();
      if (!v) return usage();
      char* end = nullptr;
      const long port = std::strtol(v, &end, 10);
      if (*end != '\0' || port < 0 || port > 65535) return usage();
      options.port = static_cast<std::uint16_t>(port);
    } else if (arg == "--data") {
      const char* v = next();
      if (!v) return usage();
      options.dataDir = v;
    } else if (arg == "--project") {
      const char* v = next();
      if (!v) return usage();
      options.projectId = v;
    } else if (arg == "--allow-origin") {
      const char* v = next();
      if (!v) return usage();
      options.allowedOrigins.emplace_back(v);
    } else if (arg == "--mobile") {
      const char* v = next();
      if (!v) return usage();
      options.siteDir = v;
    } else if (arg == "--auto-verify") {
      options.autoVerify = true;
    } else {
      return usage();
    }
  }
  if (options.dataDir.empty()) return usage();

  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // server threads inherit the mask

  auto server = vexlo::localcloud::Server::start(options);
  if (!server) {
    std::cerr << "[LocalCloud] " << server.error() << std::endl;
    return 1;
  }
  std::cout << "[LocalCloud] listening on http://127.0.0.1:" << (*server)->port() << std::endl;
  if (!options.siteDir.empty()) {
    std::cout << "[LocalCloud] mobile client at http://127.0.0.1:" << (*server)->port() << "/mobile/" << std::endl;
  }
  int received = 0;
  sigwait(&signals, &received);
  std::cout << "[LocalCloud] stopping" << std::endl;
  (*server)->stop();
  return 0;
}
