#pragma once
// Real programs through posix_spawn (Linux and macOS).

#include "base/process.h"

namespace vexlo::platform {

// The child gets default signal dispositions, an empty signal mask and only
// the descriptors 0-2. Program names are resolved in the parent, against the
// child's PATH.
class PosixProcessLauncher final : public base::ProcessLauncher {
 public:
  Result<std::shared_ptr<base::Process>> start(const base::ProcessSpec& spec) override;
};

}  // namespace vexlo::platform
