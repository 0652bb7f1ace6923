#pragma once
// The bash scripts of the installation. Addresses come in as positional
// arguments ($1, $2), so a configured address is never read as shell code.

#include <string>

namespace vexlo::provisioning {

inline constexpr const char* kNodeVersion = "v22.15.0";

// Tests the usual Node.js locations, then the host's PATH; exits 0 when one
// is executable.
std::string nodeProbeScript();

// Downloads the Node.js archive for this OS ($2: "darwin" or "linux") and the
// processor from the distribution server at $1, checks it against the
// release's SHASUMS256.txt before unpacking it into $HOME/.local/node, and
// adds the PATH line to the shell profiles once.
std::string nodeInstallScript();

// Downloads Anthropic's install script from $1/install.sh completely, and only
// then runs it with bash; its exit status is the script's.
std::string claudeInstallScript();

// "darwin" on macOS, "linux" elsewhere: the OS part of the archive name.
const char* nodeArchiveOs();

}  // namespace vexlo::provisioning
