/*
 * Routes the command line: the invoke and mcp-approve subcommands run without Qt, while anything
 * else is parsed as shell options that may print help or the version, be refused on Linux by the
 * sandbox check, or start the GUI. Every path returns a process exit status.
 */
#include "shell/run.h"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#if defined(__linux__)
#include <unistd.h>
#endif

#include "invoke/invoke_cli.h"
#include "invoke/mcp_approve_cli.h"
#include "platform/platform.h"
#include "shell/gui_main.h"
#include "shell/shell_options.h"
#include "shell/usage.h"

namespace vexlo {
namespace {

#if defined(__linux__)
std::optional<std::string> environmentValue(const char* name) {
  const char* value = std::getenv(name);
  // Keeps an unset variable apart from a set but empty one.
  return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}
#endif

}  // namespace

int run(int argc, char** argv) {
  // Every argument after invoke is passed on unparsed.
  if (argc >= 2 && std::strcmp(argv[1], "invoke") == 0) {
    // No QApplication on this path: it must work without a display.
    return invoke::runInvoke(std::vector<std::string>(argv + 2, argv + argc));
  }
  // Started by Claude Code as an MCP server: stdio only, no window.
  if (argc == 2 && std::strcmp(argv[1], "mcp-approve") == 0) return invoke::runMcpApprove();
  const auto options = shell::parseShellOptions(std::vector<std::string>(argv, argv + argc));
  if (!options) {
    std::cerr << "vexlo: " << options.error() << "\n" << shell::usageText();
    return shell::kExitUsage;
  }
  if (options->help) {
    std::cout << shell::helpText(platform::makePlatform()->appDataDir);
    return shell::kExitOk;
  }
  if (options->version) {
    std::cout << shell::versionLine() << "\n" << shell::guiVersionLine() << "\n";
    return shell::kExitOk;
  }
#if defined(__linux__)
  // Root status, both sandbox variables and the Qt arguments go to sandboxRefusal, which returns a
  // message when the GUI must not start.
  const auto refusal = shell::sandboxRefusal({::geteuid() == 0, environmentValue("QTWEBENGINE_DISABLE_SANDBOX"),
                                              environmentValue("QTWEBENGINE_CHROMIUM_FLAGS"), options->qtArgs});
  if (refusal) {
    std::cerr << *refusal << "\n";
    return shell::kExitFailed;
  }
#endif
  // runGui receives the original argc and argv, not the parsed options.
  return shell::runGui(argc, argv);
}

}  // namespace vexlo
