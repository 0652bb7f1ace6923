#pragma once
// Reads files copied in the Finder with a short Swift script run by the
// `swift` tool: file URLs first, then the legacy file-names list.

#include "system/clipboard.h"
#include "system/command_runner.h"

namespace vexlo::platform {

class MacClipboard final : public system::Clipboard {
 public:
  explicit MacClipboard(system::CommandRunner& runner) : m_runner(runner) {}
  std::string filePathText() override;

 private:
  system::CommandRunner& m_runner;
};

}  // namespace vexlo::platform
