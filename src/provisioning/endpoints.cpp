/*
 * Builds each service base address from its environment variable, falling back to the value
 * compiled in.
 */
#include "provisioning/endpoints.h"

#ifndef VEXLO_NODE_DIST_URL
#define VEXLO_NODE_DIST_URL "https://nodejs.org"
#endif
#ifndef VEXLO_CLAUDE_INSTALL_URL
#define VEXLO_CLAUDE_INSTALL_URL "https://claude.ai"
#endif
#ifndef VEXLO_USAGE_API_URL
#define VEXLO_USAGE_API_URL "https://api.anthropic.com"
#endif

namespace vexlo::provisioning {
namespace {

std::string configured(const base::EnvLookup& env, const char* variable, const char* builtIn) {
  const auto value = env(variable);
  // An unset or empty variable falls back to the built-in value. Trailing slashes are then
  // stripped from either source, so a value ending in "//" loses both, and callers append paths
  // that begin with "/".
  std::string base = value && !value->empty() ? *value : builtIn;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

}  // namespace

std::string nodeDistributionBase(const base::EnvLookup& env) {
  return configured(env, "VEXLO_NODE_DIST_URL", VEXLO_NODE_DIST_URL);
}
std::string claudeInstallBase(const base::EnvLookup& env) {
  return configured(env, "VEXLO_CLAUDE_INSTALL_URL", VEXLO_CLAUDE_INSTALL_URL);
}
std::string usageApiBase(const base::EnvLookup& env) {
  return configured(env, "VEXLO_USAGE_API_URL", VEXLO_USAGE_API_URL);
}

}  // namespace vexlo::provisioning
