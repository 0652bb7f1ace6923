#pragma once
// What commands get from the application rather than from the page: the
// per-user data folder and the OS services. Built once at start-up by the
// shell or by `vexlo invoke`.

#include <chrono>
#include <filesystem>
#include <optional>

namespace vexlo::platform {
struct Platform;
}

namespace vexlo::core {

struct AppContext {
  // Per-user application data folder (desktop id, legacy key file).
  std::filesystem::path appDataDir;
  // OS services; owned by whoever built the context, outlives every command.
  platform::Platform* platform = nullptr;
  // Stop the Claude Code runs an earlier instance left running (the desktop
  // program at start; never a one-off `vexlo invoke`).
  bool sweepLeftoverRuns = false;
  // How long a tool waits for the user's answer before it is denied; unset
  // is the ten minutes users get. Only test builds shorten it.
  std::optional<std::chrono::milliseconds> approvalTimeLimit = std::nullopt;
};

}  // namespace vexlo::core
