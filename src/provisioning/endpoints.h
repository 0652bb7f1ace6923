#pragma once
// Base addresses of the services the provisioning commands reach. Set at
// build time (CMake cache variables); tests point them at loopback doubles
// through the environment variable named beside each.

#include <string>

namespace vexlo::provisioning {

// Node.js distribution server; VEXLO_NODE_DIST_URL.
std::string nodeDistributionBase();
// Host of Claude Code's install script; VEXLO_CLAUDE_INSTALL_URL.
std::string claudeInstallBase();
// Anthropic API host of the usage service; VEXLO_USAGE_API_URL.
std::string usageApiBase();

}  // namespace vexlo::provisioning
