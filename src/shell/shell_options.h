#pragma once
// The desktop program's own command-line flags, and the few Qt options it
// passes on (for example -platform, or --webEngineArgs and everything after
// it). Anything else is a usage error.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace vexlo::shell {

struct ShellOptions {
  // --help / -h and --version print and exit without starting anything.
  bool help = false;
  bool version = false;
  // DevTools on 127.0.0.1:<port>; only ever opened by this flag.
  std::optional<std::uint16_t> devtoolsPort;
  // The embedded local cloud verifies new accounts' e-mail by itself unless
  // tests want to drive verification.
  bool autoVerify = true;
  // The web engine's own start-up diagnostics are shown only with --verbose.
  bool verbose = false;
  // argv[0] and every Qt argument, in order.
  std::vector<std::string> qtArgs;
};

// The error names the offending argument ("unknown option '--x'").
Result<ShellOptions> parseShellOptions(const std::vector<std::string>& argv);

}  // namespace vexlo::shell
