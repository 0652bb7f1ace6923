#pragma once
// The updater facility for the page: check, download (with progress events
// on `onEvent`), install, download-and-install and release of a handle.
// An update found by a check and a downloaded archive are handed to the
// page as numeric handles (`rid`, `bytesRid`) that later calls pass back.

#include <filesystem>
#include <memory>

#include "core/command_table.h"
#include "updater/updater.h"

namespace vexlo::shell {

// The updater this build is configured for (the update server and key of
// the build), for the program at `executable`.
std::unique_ptr<updater::Updater> makeBuildUpdater(const std::filesystem::path& executable);

// `updater` outlives the table.
void registerUpdaterCommands(core::CommandTable& table, updater::Updater& updater);

}  // namespace vexlo::shell
