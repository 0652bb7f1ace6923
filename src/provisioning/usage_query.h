#pragma once
// The Claude plan's usage windows from Anthropic's OAuth usage service,
// authenticated with the access token of Claude Code's own login. The token
// lives in memory for this one request: never logged, stored or returned.

#include <chrono>
#include <filesystem>
#include <string>

#include "base/http.h"
#include "base/json.h"
#include "base/result.h"
#include "provisioning/claude_credentials.h"

namespace vexlo::provisioning {

inline constexpr std::chrono::seconds kUsageTimeout{10};

struct UsageQuery {
  ClaudeCredentials& credentials;
  http::Client& client;
  std::string apiBase;  // scheme and host, no trailing path
  std::filesystem::path home;
  std::chrono::milliseconds timeout = kUsageTimeout;
};

// The service's JSON answer unchanged, or one of the fixed error texts.
Result<Json> queryUsage(const UsageQuery& query);

}  // namespace vexlo::provisioning
