#include "provisioning/endpoints.h"

#include <cstdlib>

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

std::string configured(const char* variable, const char* builtIn) {
  const char* value = std::getenv(variable);
  std::string base = value != nullptr && *value != '\0' ? value : builtIn;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

}  // namespace

std::string nodeDistributionBase() { return configured("VEXLO_NODE_DIST_URL", VEXLO_NODE_DIST_URL); }
std::string claudeInstallBase() { return configured("VEXLO_CLAUDE_INSTALL_URL", VEXLO_CLAUDE_INSTALL_URL); }
std::string usageApiBase() { return configured("VEXLO_USAGE_API_URL", VEXLO_USAGE_API_URL); }

}  // namespace vexlo::provisioning
