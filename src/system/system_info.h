#pragma once
// What the host reports about the machine it runs on.

#include <filesystem>
#include <string>

#include "base/result.h"

namespace vexlo::system {

class SystemInfo {
 public:
  virtual ~SystemInfo() = default;
  // "macos", "linux" or "windows".
  [[nodiscard]] virtual std::string osName() const = 0;
  // The machine's host name as the system reports it (raw bytes).
  virtual Result<std::string> hostname() = 0;
  // The per-user temporary folder when TMPDIR does not name one.
  [[nodiscard]] virtual std::filesystem::path defaultTempDir() const = 0;
};

}  // namespace vexlo::system
