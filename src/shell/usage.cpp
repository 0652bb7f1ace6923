/*
 * Builds the texts printed for a usage error, for --help and for --version, and decides, before
 * the web engine starts, whether a start as root must be refused. helpText embeds usageText and
 * prints the data folder it is given. versionLine names the kind of cloud from the build's
 * Firebase settings. sandboxRefusal returns nothing when not root or when one of three sandbox
 * overrides is present; otherwise it returns the message to print.
 */
#include "shell/usage.h"

#include <algorithm>

#include "shell/app_config.h"
#include "shell/app_version.h"
#include "shell/build_config.h"

namespace vexlo::shell {

// helpText embeds this synopsis verbatim, so a change here shows in both outputs.
std::string usageText() {
  return "usage: vexlo [--devtools-port N] [--no-auto-verify] [--verbose]\n"
         "             [--cloud https://HOST:PORT [--cloud-fingerprint SHA256]]\n"
         "       vexlo invoke NAME [JSON | -]\n"
         "       vexlo invoke --list [--json]\n"
         "       vexlo invoke --stdin\n"
         "       vexlo --help | --version\n";
}

// `appDataDir` is printed as given; an empty path leaves a blank indented line under "Data:".
std::string helpText(const std::filesystem::path& appDataDir) {
  return "vexlo " + std::string(appVersion()) +
         ": the desktop bridge for Claude Code. It runs Claude Code in your project folders\n"
         "for prompts typed in its window or sent from your phone, and streams the progress back.\n"
         "\n" +
         usageText() +
         "\n"
         "Starting the desktop program (no arguments):\n"
         "  Opens the window and the tray icon; closing the window only hides it. Without a\n"
         "  display (no DISPLAY or WAYLAND_DISPLAY) it runs headless. A second start shows the\n"
         "  running instance's window and exits.\n"
         "  --devtools-port N  open the page's DevTools on 127.0.0.1:N (for tests and debugging)\n"
         "  --no-auto-verify   the embedded local cloud does not verify new accounts' e-mail by itself\n"
         "  --verbose          show the web engine's start-up diagnostics\n"
         "  --cloud https://HOST:PORT\n"
         "                     use the vexlo-cloud there instead of the embedded one (this start\n"
         "                     only; Settings remembers one); http:// only to this machine\n"
         "  --cloud-fingerprint SHA256\n"
         "                     trust that cloud's certificate, or its authority's, by the SHA-256\n"
         "                     that vexlo-cloud --lan prints (without it: public authorities only)\n"
         "  -h, --help         print this help and exit\n"
         "  --version          print the version, the Qt and web engine versions, and exit\n"
         "  Qt's own options (-platform NAME, -style NAME, ...) and --webEngineArgs ARGS... are\n"
         "  passed on.\n"
         "\n"
         "Running host commands without a window:\n"
         "  vexlo invoke NAME [JSON]  run one command with a JSON object of arguments; events it\n"
         "                            streams are printed as JSON lines, then {\"ok\":...} or {\"error\":...}\n"
         "  vexlo invoke NAME -       read the JSON arguments from standard input, so secrets\n"
         "                            (store_api_key, run_claude with apiKey) never show in the\n"
         "                            process list\n"
         "  vexlo invoke --list       every command with its arguments (name, type, required) and\n"
         "                            whether it streams events; --list --json for scripts\n"
         "  vexlo invoke --stdin      many calls, one {\"id\":...,\"command\":NAME,\"args\":{...}} per line\n"
         "\n"
         "Running as root:\n"
         "  The web view refuses its sandbox as root. Run vexlo as a normal user; to run it as root\n"
         "  anyway, set QTWEBENGINE_DISABLE_SANDBOX=1 knowing the page then runs unsandboxed.\n"
         "\n"
         "Data:\n"
         "  " +
         appDataDir.string() +
         "\n"
         "    desktop id, local cloud data (localcloud/), web profile with the sign-in (webengine/)\n"
         "\n"
         "Exit status:\n"
         "  0  success\n"
         "  1  a command failed, or the program could not start\n"
         "  2  usage error (unknown option, missing or wrong arguments)\n";
}

std::string versionLine() {
  // The second call to firebaseFromBuild is dereferenced only when this one found a value; a build
  // without one reads "vexlo VERSION (embedded local cloud)".
  const bool firebase = firebaseFromBuild().has_value();
  return "vexlo " + std::string(appVersion()) +
         (firebase ? " (Firebase project " + firebaseFromBuild()->projectId + ")" : " (embedded local cloud)");
}

std::optional<std::string> sandboxRefusal(const SandboxEnvironment& environment) {
  if (!environment.runningAsRoot) return std::nullopt;
  // A variable counts as set only when present, non-empty and not exactly "0": "" and "0" leave
  // the refusal in place, while "false" or "1" lift it.
  const auto set = [](const std::optional<std::string>& value) { return value && !value->empty() && *value != "0"; };
  if (set(environment.disableSandbox)) return std::nullopt;
  // A substring search, so "--no-sandbox" anywhere in the flags, even inside a longer flag,
  // counts.
  if (environment.chromiumFlags && environment.chromiumFlags->find("--no-sandbox") != std::string::npos) {
    return std::nullopt;
  }
  const auto& args = environment.qtArgs;
  // The search for "--no-sandbox" starts at "--webEngineArgs", so only flags passed to the engine
  // count. With {"-platform","x","--no-sandbox"} the start is refused; with
  // {"--webEngineArgs","--no-sandbox"} it goes ahead. Without the marker, engineArgs is end() and
  // nothing is found.
  const auto engineArgs = std::find(args.begin(), args.end(), "--webEngineArgs");
  if (std::find(engineArgs, args.end(), "--no-sandbox") != args.end()) return std::nullopt;
  return "vexlo: the web view cannot start as root with its sandbox on; run vexlo as a normal user, "
         "or set QTWEBENGINE_DISABLE_SANDBOX=1 if you accept running the page without the sandbox";
}

}  // namespace vexlo::shell
