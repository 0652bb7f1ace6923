#pragma once
// Helper programs through posix_spawn (Linux and macOS).

#include "system/command_runner.h"

namespace vexlo::platform {

class PosixCommandRunner final : public system::CommandRunner {
 public:
  Result<system::CommandOutput> run(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) override;
  Status launch(const std::vector<std::string>& argv) override;
};

}  // namespace vexlo::platform
