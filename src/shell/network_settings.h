#pragma once
// The desktop's remembered network choices, kept in the application data
// folder because they are needed before the page (and its cloud) starts:
// whether phones on this network reach the embedded cloud, and which cloud
// of the user's own, if any, the desktop uses instead of the embedded one.

#include <filesystem>
#include <optional>

#include "base/json.h"
#include "base/result.h"
#include "shell/cloud_address.h"

namespace vexlo::shell {

struct NetworkSettings {
  bool phonesOnNetwork = false;
  std::optional<CloudAddress> ownCloud;
};

inline constexpr const char* kNetworkSettingsFile = "network-settings.json";

// No file: the defaults. A file that does not parse, or holds an address
// that no longer validates, is an error naming it (the caller decides
// whether to start on the defaults).
Result<NetworkSettings> loadNetworkSettings(const std::filesystem::path& appDataDir);
Status saveNetworkSettings(const std::filesystem::path& appDataDir, const NetworkSettings& settings);

}  // namespace vexlo::shell
