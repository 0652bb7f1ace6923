#pragma once
// The desktop program's own command-line flags, and the few Qt options it
// passes on (for example -platform, or --webEngineArgs and everything after
// it). Anything else is a usage error.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "shell/cloud_address.h"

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
  // --cloud https://HOST:PORT [--cloud-fingerprint SHA256]: a vexlo-cloud of
  // the user's own for this start instead of the remembered choice; the
  // fingerprint pins the certificate no public authority vouches for.
  std::optional<CloudAddress> cloud;
  // argv[0] and every Qt argument, in order.
  std::vector<std::string> qtArgs;
};

// The error names the offending argument ("unknown option '--x'").
Result<ShellOptions> parseShellOptions(const std::vector<std::string>& argv);

// What the web engine starts with: the Qt arguments and the engine's flags
// variable (QTWEBENGINE_CHROMIUM_FLAGS), with the switches this program always
// runs with added. The engine reads its switches from the variable when it is
// set and then ignores --webEngineArgs, so they go where the engine will look:
// into the variable when the caller set it, else after the caller's own
// --webEngineArgs, or under one of their own.
//
// --no-unsandboxed-zygote: the engine keeps a second, unsandboxed template
// process for helpers that run without a sandbox; this program starts none
// (the GPU and network parts run inside the main process), so it only held
// about 11 MB for the life of the program. A helper that needed one would be
// started directly instead. The sandboxed template the page's process comes
// from is unchanged.
//
// --disable-gpu, with the software scene graph: the window then takes
// frames as images, so a GPU process in the engine would only rasterise
// through the same software GL for nothing.
struct EngineArguments {
  std::vector<std::string> qtArgs;
  std::optional<std::string> chromiumFlags;
};
EngineArguments withEngineDefaults(std::vector<std::string> qtArgs, std::optional<std::string> chromiumFlags,
                                   bool softwareRendering = false);

}  // namespace vexlo::shell
