#include "shell/open_target.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace vexlo::shell {
namespace {

bool hasPrefixCaseless(const std::string& text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

bool hasControlCharacter(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

}  // namespace

Result<OpenTarget> classifyOpenTarget(const std::string& target) {
  if (target.empty() || hasControlCharacter(target)) return makeError("Failed to open: invalid address or path");
  for (std::string_view scheme : {"http://", "https://"}) {
    if (hasPrefixCaseless(target, scheme)) {
      if (target.size() == scheme.size()) return makeError("Failed to open: address has no host");
      return OpenTarget{OpenTarget::Kind::WebUrl, target};
    }
  }
  if (hasPrefixCaseless(target, "file://")) return OpenTarget{OpenTarget::Kind::FileUrl, target};
  if (target.front() == '/') return OpenTarget{OpenTarget::Kind::FilePath, target};
  return makeError("Failed to open '" + target + "': only http, https and file paths can be opened");
}

Result<std::string> checkOpener(const std::string& program) {
  static constexpr std::array<std::string_view, 10> kOpeners = {
      "xdg-open",         "gio",    "open",     "firefox",   "google-chrome", "chromium",
      "chromium-browser", "safari", "kde-open", "gnome-open"};
  if (std::find(kOpeners.begin(), kOpeners.end(), program) == kOpeners.end()) {
    return makeError("Failed to open with '" + program + "': not a known browser or opener");
  }
  return program;
}

}  // namespace vexlo::shell
