#pragma once
// Base addresses of the services the provisioning commands reach. Set at
// build time (CMake cache variables); tests point them at loopback doubles
// through the environment variable named beside each, read from `env`.

#include <string>

#include "base/env.h"

namespace vexlo::provisioning {

// Node.js distribution server; VEXLO_NODE_DIST_URL.
std::string nodeDistributionBase(const base::EnvLookup& env);
// Host of Claude Code's install script; VEXLO_CLAUDE_INSTALL_URL.
std::string claudeInstallBase(const base::EnvLookup& env);
// Anthropic API host of the usage service; VEXLO_USAGE_API_URL.
std::string usageApiBase(const base::EnvLookup& env);

}  // namespace vexlo::provisioning
