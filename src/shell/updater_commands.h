#pragma once
// The updater facility for the page: check, download (with progress events
// on `onEvent`), install, download-and-install and release of a handle.
// An update found by a check and a downloaded archive are handed to the
// page as numeric handles (`rid`, `bytesRid`) that later calls pass back.

#include <filesystem>
#include <memory>

#include "base/env.h"
#include "core/command_table.h"
#include "updater/updater.h"

namespace vexlo::shell {

// The update settings of this build for the program at `executable`. Where
// `testEnvironment` is true (a build configured for tests, which carries no
// release key) VEXLO_TEST_UPDATE_BASE_URL and VEXLO_TEST_UPDATE_PUBLIC_KEY
// replace the server and key; otherwise the environment is not read.
updater::UpdaterConfig buildUpdaterConfig(const std::filesystem::path& executable, const base::EnvLookup& env,
                                          bool testEnvironment);

// The updater this build is configured for, for the program at `executable`.
std::unique_ptr<updater::Updater> makeBuildUpdater(const std::filesystem::path& executable);

// `updater` outlives the table.
void registerUpdaterCommands(core::CommandTable& table, updater::Updater& updater);

}  // namespace vexlo::shell
