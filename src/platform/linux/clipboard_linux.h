#pragma once
// Reads copied files from the desktop clipboard through the session's
// clipboard tool: wl-paste (wl-clipboard) on Wayland, xclip on X11. Each
// clipboard format is asked for in turn: "text/uri-list", then GNOME's
// "x-special/gnome-copied-files".

#include <chrono>

#include "base/env.h"
#include "base/process.h"
#include "system/clipboard.h"

namespace vexlo::platform {

class LinuxClipboard final : public system::Clipboard {
 public:
  // The call runs on the main thread; a clipboard owner that does not answer
  // must not freeze the window for longer than this.
  static constexpr std::chrono::milliseconds kToolTimeout{3000};

  LinuxClipboard(base::ProcessLauncher& launcher, base::EnvLookup env) : m_launcher(launcher), m_env(std::move(env)) {}
  std::string filePathText() override;

 private:
  base::ProcessLauncher& m_launcher;
  base::EnvLookup m_env;
};

}  // namespace vexlo::platform
