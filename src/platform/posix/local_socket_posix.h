#pragma once
// The approval door on Linux and macOS: an AF_UNIX stream socket (mode 0600)
// in a fresh folder (mode 0700) inside the user's runtime folder
// (XDG_RUNTIME_DIR when it is a private folder of this user, else the
// temporary folder). Both ends check that the peer runs as this user
// (SO_PEERCRED on Linux, getpeereid on macOS).

#include <filesystem>
#include <optional>
#include <string>

#include "approval/local_socket.h"

namespace vexlo::platform {

class PosixLocalSockets final : public approval::LocalSockets {
 public:
  // `runtimeDir`: where the private folder is made.
  explicit PosixLocalSockets(std::filesystem::path runtimeDir) : m_runtimeDir(std::move(runtimeDir)) {}
  Result<std::unique_ptr<approval::LocalListener>> listen(ConnectionHandler handler) override;
  Result<std::unique_ptr<approval::LocalConnection>> connect(const std::string& path) override;

 private:
  std::filesystem::path m_runtimeDir;
};

// XDG_RUNTIME_DIR when it is an absolute folder owned by this user that no
// one else can enter; otherwise the system's temporary folder.
std::filesystem::path privateRuntimeDir(const std::optional<std::string>& xdgRuntimeDir);

}  // namespace vexlo::platform
