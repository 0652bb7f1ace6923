#pragma once
// The page's view of the desktop's network choices: phones on this network
// (the embedded cloud's TLS listener, with what a phone needs to reach and
// trust it) and a cloud of the user's own. Both are remembered in the data
// folder; a failure comes back as the command's error text, which the page
// shows beside the control.

#include <filesystem>
#include <functional>
#include <optional>

#include "base/json.h"
#include "base/result.h"
#include "core/command_table.h"
#include "shell/cloud_address.h"

namespace vexlo::shell {

struct NetworkCommandContext {
  std::filesystem::path appDataDir;
  // The embedded cloud's network facts (PageCloud::network()).
  std::function<Json()> network;
  // Turns the embedded cloud's listener on or off while it runs; empty when
  // there is no embedded cloud.
  std::function<Status(bool)> setPhonesOnNetwork;
  bool firebase = false;  // a build on a Firebase project: neither choice applies
  // The cloud of the user's own this start uses, and whether the command
  // line chose it (then the remembered one waits for a start without it).
  std::optional<CloudAddress> ownCloud;
  bool ownCloudFromCommandLine = false;
};

// network_info, network_set_phones {enabled}, network_set_cloud {url, fingerprint}.
void registerNetworkCommands(core::CommandTable& table, NetworkCommandContext context);

}  // namespace vexlo::shell
