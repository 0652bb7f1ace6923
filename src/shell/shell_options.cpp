/*
 * Turns the program's argv into ShellOptions in one pass from left to right. Its own flags are
 * matched first, then the Qt options it passes on, and any other argument ends parsing with an
 * error that names it. The Qt options it passes on keep their order in qtArgs, after argv[0].
 * withEngineDefaults then adds the engine's standing switches, either to such a qtArgs list or to
 * the caller's engine-flags variable.
 */
#include "shell/shell_options.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

namespace vexlo::shell {
namespace {

// Qt's own application options (one or two leading dashes), with and
// without a value.
constexpr std::array<std::string_view, 12> kQtOptionsWithValue = {
    "platform",        "platformpluginpath", "platformtheme", "plugin",
    "qwindowgeometry", "qwindowicon",        "qwindowtitle",  "session",
    "display",         "geometry",           "style",         "stylesheet"};
constexpr std::array<std::string_view, 5> kQtFlags = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

// Strips one or two leading dashes, so "-platform" and "--platform" both give "platform". An
// argument without a dash gives an empty name, which matches neither table.
std::string_view qtOptionName(std::string_view arg) {
  if (arg.rfind("--", 0) == 0) return arg.substr(2);
  if (arg.rfind('-', 0) == 0) return arg.substr(1);
  return {};
}

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Accepts only decimal digits that fill the whole string: "8080" passes, while "80x", "+80", "",
// "0" and "70000" all fail.
Result<std::uint16_t> parsePort(const std::string& value) {
  unsigned port = 0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), port);
  if (ec != std::errc() || end != value.data() + value.size() || port == 0 || port > 65535) {
    return makeError("--devtools-port needs a port number from 1 to 65535, not '" + value + "'");
  }
  return static_cast<std::uint16_t>(port);
}

// The value of `--name VALUE` or `--name=VALUE`, advancing `i` past it.
Result<std::string> optionValue(const std::vector<std::string>& argv, std::size_t& i, std::string_view name) {
  const std::string& arg = argv[i];
  if (arg.size() > name.size() && arg[name.size()] == '=') return arg.substr(name.size() + 1);
  if (i + 1 >= argv.size()) return makeError(std::string(name) + " needs a value");
  return argv[++i];
}

// Matches the bare name or the name followed by '='. So isOption("--cloud-fingerprint", "--cloud")
// is false, and the order of the checks below does not matter.
bool isOption(const std::string& arg, std::string_view name) {
  return arg == name || (arg.rfind(name, 0) == 0 && arg.size() > name.size() && arg[name.size()] == '=');
}

}  // namespace

Result<ShellOptions> parseShellOptions(const std::vector<std::string>& argv) {
  ShellOptions options;
  // Held aside until the loop ends, because --cloud-fingerprint may come before --cloud.
  std::optional<std::string> pin;
  if (!argv.empty()) options.qtArgs.push_back(argv[0]);
  for (std::size_t i = 1; i < argv.size(); ++i) {
    const std::string& arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else if (arg == "--verbose") {
      options.verbose = true;
    } else if (arg == "--no-auto-verify") {
      options.autoVerify = false;
    } else if (arg == "--devtools-port" || arg.rfind("--devtools-port=", 0) == 0) {
      std::string value;
      if (arg == "--devtools-port") {
        if (i + 1 >= argv.size()) return makeError("--devtools-port needs a port number");
        value = argv[++i];
      } else {
        // Everything after the first '=' is the value, so "--devtools-port=" gives an empty
        // string, which parsePort rejects.
        value = arg.substr(arg.find('=') + 1);
      }
      auto port = parsePort(value);
      if (!port) return makeError(port.error());
      options.devtoolsPort = *port;
    } else if (isOption(arg, "--cloud")) {
      auto value = optionValue(argv, i, "--cloud");
      if (!value) return makeError(value.error());
      auto address = parseCloudUrl(*value);
      if (!address) return makeError("--cloud: " + address.error());
      options.cloud = *address;
    } else if (isOption(arg, "--cloud-fingerprint")) {
      auto value = optionValue(argv, i, "--cloud-fingerprint");
      if (!value) return makeError(value.error());
      auto fingerprint = parseFingerprint(*value);
      if (!fingerprint) return makeError("--cloud-fingerprint: " + fingerprint.error());
      pin = *fingerprint;
    } else if (arg == "--webEngineArgs") {
      // Everything after it belongs to the web engine.
      options.qtArgs.insert(options.qtArgs.end(), argv.begin() + static_cast<std::ptrdiff_t>(i), argv.end());
      break;
    } else if (contains(kQtOptionsWithValue, qtOptionName(arg))) {
      if (i + 1 >= argv.size()) return makeError("option '" + arg + "' needs a value");
      options.qtArgs.push_back(arg);
      options.qtArgs.push_back(argv[++i]);
    } else if (contains(kQtFlags, qtOptionName(arg))) {
      options.qtArgs.push_back(arg);
    } else if (arg.rfind('-', 0) == 0) {
      return makeError("unknown option '" + arg + "'");
    } else {
      return makeError("unexpected argument '" + arg + "'");
    }
  }
  if (pin) {
    if (!options.cloud) return makeError("--cloud-fingerprint goes with --cloud https://HOST:PORT");
    options.cloud->fingerprint = *pin;
  }
  return options;
}

EngineArguments withEngineDefaults(std::vector<std::string> qtArgs, std::optional<std::string> chromiumFlags,
                                   bool softwareRendering) {
  // With chromiumFlags "--foo" and software rendering, the variable becomes "--foo
  // --no-unsandboxed-zygote --disable-gpu". With no variable and qtArgs {"vexlo"}, qtArgs becomes
  // {"vexlo", "--webEngineArgs", "--no-unsandboxed-zygote", "--disable-gpu"}.
  std::vector<std::string_view> defaults{"--no-unsandboxed-zygote"};
  if (softwareRendering) defaults.emplace_back("--disable-gpu");
  if (chromiumFlags) {
    for (const auto flag : defaults) {
      if (!chromiumFlags->empty()) chromiumFlags->push_back(' ');
      chromiumFlags->append(flag);
    }
  } else {
    // parseShellOptions puts a caller's --webEngineArgs and all that follows it last, so appending
    // at the end places the defaults among the engine's arguments.
    if (std::find(qtArgs.begin(), qtArgs.end(), "--webEngineArgs") == qtArgs.end())
      qtArgs.emplace_back("--webEngineArgs");
    qtArgs.insert(qtArgs.end(), defaults.begin(), defaults.end());
  }
  return {std::move(qtArgs), std::move(chromiumFlags)};
}

}  // namespace vexlo::shell
