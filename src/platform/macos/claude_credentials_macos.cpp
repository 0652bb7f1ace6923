#include "platform/macos/claude_credentials_macos.h"

namespace vexlo::platform {
namespace {

constexpr const char* kService = "Claude Code-credentials";

}  // namespace

bool KeychainClaudeCredentials::hasSubscriptionLogin(const std::filesystem::path& home) {
  base::ProcessSpec spec;
  spec.program = "security";
  spec.args = {"find-generic-password", "-s", kService};
  spec.stdinMode = base::Stdio::Null;
  spec.stdoutMode = base::Stdio::Null;
  spec.stderrMode = base::Stdio::Null;
  if (auto started = m_launcher.start(spec)) {
    auto status = (*started)->wait();
    if (status && status->success()) return true;
  }
  return provisioning::FileClaudeCredentials().hasSubscriptionLogin(home);
}

Result<std::string> KeychainClaudeCredentials::readDocument(const std::filesystem::path& /*home*/) {
  base::ProcessSpec spec;
  spec.program = "security";
  spec.args = {"find-generic-password", "-s", kService, "-w"};
  spec.stdinMode = base::Stdio::Null;
  spec.stdoutMode = base::Stdio::Pipe;
  spec.stderrMode = base::Stdio::Null;
  auto started = m_launcher.start(spec);
  if (!started) return makeError("Keychain access failed: " + started.error());
  auto process = *started;
  std::string secret;
  if (auto out = process->takeStdout()) {
    char buffer[4096];
    for (;;) {
      auto n = out->read(buffer, sizeof buffer);
      if (!n || *n == 0) break;
      secret.append(buffer, *n);
    }
  }
  auto status = process->wait();
  if (!status) return makeError("Keychain access failed: " + status.error());
  if (!status->success()) return makeError("No Claude Code credentials found in Keychain");
  return secret;
}

}  // namespace vexlo::platform
