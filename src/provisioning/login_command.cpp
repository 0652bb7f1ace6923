/*
 * Builds the login command as an escaped shell line, as that line escaped again inside
 * AppleScript, or as a bash argument list that passes the home folder as data.
 */
#include "provisioning/login_command.h"

namespace vexlo::provisioning {
namespace {

// Puts a backslash before each character of text listed in special, so with special "$ the text
// a$b becomes a\$b.
std::string escapeChars(const std::string& text, const std::string& special) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (special.find(c) != std::string::npos) out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

std::string loginShellCommand(const std::string& home) {
  const std::string h = escapeChars(home, "\\\"$`");
  return "export PATH=\"" + h + "/.local/bin:" + h + "/.local/node/bin:/usr/local/bin:$PATH\" && claude login";
}

std::string loginAppleScript(const std::string& home) {
  return "tell application \"Terminal\"\n"
         "  activate\n"
         "  do script \"" +
         escapeChars(loginShellCommand(home), "\\\"") +
         "\"\n"
         "end tell";
}

// The name fills $0 and the home folder becomes $1.
std::vector<std::string> loginProgramArgs(const std::string& home) {
  return {"bash", "-c", "export PATH=\"$1/.local/bin:$1/.local/node/bin:/usr/local/bin:$PATH\" && claude login",
          "vexlo-login", home};
}

}  // namespace vexlo::provisioning
