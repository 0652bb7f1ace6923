#include "shell/shell_options.h"

#include <charconv>

namespace vexlo::shell {

Result<ShellOptions> parseShellOptions(const std::vector<std::string>& argv) {
  ShellOptions options;
  for (std::size_t i = 0; i < argv.size(); ++i) {
    const std::string& arg = argv[i];
    if (i > 0 && (arg == "--devtools-port" || arg.rfind("--devtools-port=", 0) == 0)) {
      std::string value;
      if (arg == "--devtools-port") {
        if (i + 1 >= argv.size()) return makeError("--devtools-port needs a port number");
        value = argv[++i];
      } else {
        value = arg.substr(arg.find('=') + 1);
      }
      unsigned port = 0;
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), port);
      if (ec != std::errc() || end != value.data() + value.size() || port == 0 || port > 65535) {
        return makeError("--devtools-port needs a port number from 1 to 65535, not '" + value + "'");
      }
      options.devtoolsPort = static_cast<std::uint16_t>(port);
    } else if (i > 0 && arg == "--no-auto-verify") {
      options.autoVerify = false;
    } else {
      options.qtArgs.push_back(arg);
    }
  }
  return options;
}

}  // namespace vexlo::shell
