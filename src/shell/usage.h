#pragma once
// What `vexlo --help` and `--version` print, and the one check that has to
// happen before the web engine starts: as root, Chromium refuses to run with
// its sandbox on and takes the process down with a page of diagnostics.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vexlo::shell {

// Exit statuses of the program and of `vexlo invoke`.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// The short synopsis printed after a usage error.
std::string usageText();

// The whole help; `appDataDir` is where this user's data lives.
std::string helpText(const std::filesystem::path& appDataDir);

// The line printed by --version: product, version and the kind of build
// (which cloud it talks to).
std::string versionLine();

struct SandboxEnvironment {
  bool runningAsRoot = false;
  std::optional<std::string> disableSandbox;  // QTWEBENGINE_DISABLE_SANDBOX
  std::optional<std::string> chromiumFlags;   // QTWEBENGINE_CHROMIUM_FLAGS
  std::vector<std::string> qtArgs;            // what the web engine gets on the command line
};

// The line to print instead of starting the window, or nullopt when the web
// view can start: not root, or root with the sandbox override set knowingly.
std::optional<std::string> sandboxRefusal(const SandboxEnvironment& environment);

}  // namespace vexlo::shell
