#pragma once
// The local door between the `vexlo mcp-approve` helper and the running
// program: a stream socket that only this user can open. The platform layer
// implements it (AF_UNIX on Linux and macOS); the approval code only sees
// lines going back and forth on a connection whose peer is this user.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "base/result.h"

namespace vexlo::approval {

// One connection. Reads and writes whole lines (without the '\n').
class LocalConnection {
 public:
  virtual ~LocalConnection() = default;
  // The next line, at most `maxBytes` long, or an error (the peer closed,
  // the line is longer, nothing complete arrived within `limit`).
  virtual Result<std::string> readLine(std::size_t maxBytes, std::chrono::milliseconds limit) = 0;
  virtual Status writeLine(const std::string& line) = 0;
};

// A listening socket in a private folder; stops listening when destroyed.
class LocalListener {
 public:
  virtual ~LocalListener() = default;
  // The folder (mode 0700) that holds the socket (mode 0600); per-run files
  // that must stay private (the MCP configs) go here too.
  [[nodiscard]] virtual const std::filesystem::path& folder() const = 0;
  [[nodiscard]] virtual const std::string& socketPath() const = 0;
};

class LocalSockets {
 public:
  using ConnectionHandler = std::function<void(std::unique_ptr<LocalConnection>)>;
  virtual ~LocalSockets() = default;
  // Listens in a fresh private folder in the user's runtime folder. Every
  // accepted connection whose peer runs as this user is handed to `handler`
  // on a thread of its own; others are closed unread.
  virtual Result<std::unique_ptr<LocalListener>> listen(ConnectionHandler handler) = 0;
  // Connects to `path`; refused when the listening side is not this user.
  virtual Result<std::unique_ptr<LocalConnection>> connect(const std::string& path) = 0;
};

}  // namespace vexlo::approval
