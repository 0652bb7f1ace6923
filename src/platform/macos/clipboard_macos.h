#pragma once
// Reads files copied in the Finder with a short Swift script run by the
// `swift` tool: file URLs first, then the legacy file-names list.

#include "base/process.h"
#include "system/clipboard.h"

namespace vexlo::platform {

class MacClipboard final : public system::Clipboard {
 public:
  explicit MacClipboard(base::ProcessLauncher& launcher) : m_launcher(launcher) {}
  std::string filePathText() override;

 private:
  base::ProcessLauncher& m_launcher;
};

}  // namespace vexlo::platform
