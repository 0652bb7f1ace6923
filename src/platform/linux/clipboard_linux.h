#pragma once
// Reads copied files from the desktop clipboard through the session's
// clipboard tool: wl-paste (wl-clipboard) on Wayland, xclip on X11. Each
// clipboard format is asked for in turn: "text/uri-list", then GNOME's
// "x-special/gnome-copied-files".

#include <chrono>

#include "system/clipboard.h"
#include "system/command_runner.h"
#include "system/env_lookup.h"

namespace vexlo::platform {

class LinuxClipboard final : public system::Clipboard {
 public:
  // The call runs on the main thread; a clipboard owner that does not answer
  // must not freeze the window for longer than this.
  static constexpr std::chrono::milliseconds kToolTimeout{3000};

  LinuxClipboard(system::CommandRunner& runner, system::EnvLookup env) : m_runner(runner), m_env(std::move(env)) {}
  std::string filePathText() override;

 private:
  system::CommandRunner& m_runner;
  system::EnvLookup m_env;
};

}  // namespace vexlo::platform
