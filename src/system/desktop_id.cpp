#include "system/desktop_id.h"

#include <optional>
#include <system_error>

#include "base/atomic_file.h"
#include "base/utf8.h"
#include "system/file_read.h"

namespace vexlo::system {
namespace {

std::optional<std::string> readStoredId(const std::filesystem::path& file) {
  auto content = readWholeFile(file);
  if (!content || !base::isValidUtf8(*content)) return std::nullopt;
  std::string id = base::trimWhitespace(*content);
  if (id.empty()) return std::nullopt;
  return id;
}

}  // namespace

Result<std::string> getOrCreateDesktopId(const std::filesystem::path& dataDir, const std::string& fallbackId) {
  if (dataDir.empty()) return makeError("Could not resolve the application data directory: no home directory is known");
  const auto file = dataDir / kDesktopIdFileName;
  if (auto stored = readStoredId(file)) return *stored;

  std::error_code ec;
  std::filesystem::create_directories(dataDir, ec);
  if (ec) return makeError("create dir: " + ec.message());
  // Replaced as a whole: a second copy of the host reading at the same moment
  // must never see a half-written id.
  if (auto written = writeFileAtomically(file, fallbackId); !written)
    return makeError("write file: " + written.error());
  return fallbackId;
}

}  // namespace vexlo::system
