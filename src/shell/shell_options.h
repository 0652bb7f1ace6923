#pragma once
// The desktop program's own command-line flags. Everything else on the
// command line is left for Qt (for example -platform or --webEngineArgs).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace vexlo::shell {

struct ShellOptions {
  // DevTools on 127.0.0.1:<port>; only ever opened by this flag.
  std::optional<std::uint16_t> devtoolsPort;
  // The embedded local cloud verifies new accounts' e-mail by itself unless
  // tests want to drive verification.
  bool autoVerify = true;
  // argv[0] and every argument that is not ours, in order.
  std::vector<std::string> qtArgs;
};

Result<ShellOptions> parseShellOptions(const std::vector<std::string>& argv);

}  // namespace vexlo::shell
