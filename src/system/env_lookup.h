#pragma once
// The environment reader lives in base (base/env.h); these names keep the
// code that still says `system::EnvLookup` building.

#include "base/env.h"

namespace vexlo::system {

using base::EnvLookup;
using base::processEnv;

}  // namespace vexlo::system
