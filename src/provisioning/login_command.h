#pragma once
// The command line that runs `claude login` in a terminal window. The
// terminal's shell must find a `claude` installed by our installer (home
// .local/bin) or one that needs our private Node.js (home .local/node/bin)
// before anything else on its PATH. The home directory is outside input: it
// must reach PATH exactly, whatever quotes, dollars or backquotes it holds.

#include <string>
#include <vector>

namespace vexlo::provisioning {

// macOS: `export PATH="<home>/.local/bin:<home>/.local/node/bin:/usr/local/bin:$PATH" && claude login`
// with the home directory escaped for the double quotes it stands in.
std::string loginShellCommand(const std::string& home);

// macOS: the four-line AppleScript that has Terminal run loginShellCommand,
// escaped a second time for the AppleScript string literal.
std::string loginAppleScript(const std::string& home);

// Elsewhere: bash with a fixed script and the home directory as its own
// argument, so nothing is pasted into code: {"bash", "-c", SCRIPT, NAME, home}.
std::vector<std::string> loginProgramArgs(const std::string& home);

}  // namespace vexlo::provisioning
