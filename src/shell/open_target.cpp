#include "shell/open_target.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>
#include <system_error>

namespace vexlo::shell {
namespace {

namespace fs = std::filesystem;

bool hasPrefixCaseless(const std::string& text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    // Only text is lowered, so prefix must be lowercase, as every caller's is.
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

bool hasControlCharacter(const std::string& text) {
  // Rejects C0 controls and DEL, such as an embedded newline or NUL.
  return std::any_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  const int lower = std::tolower(static_cast<unsigned char>(c));
  if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
  return -1;
}

// The path of a file:// address, percent-decoded; nullopt when it names
// another host or holds a broken escape or an encoded NUL.
std::optional<std::string> filePathOfUrl(const std::string& url) {
  const std::string rest = url.substr(std::string_view("file://").size());
  const std::size_t slash = rest.find('/');
  if (slash == std::string::npos) return std::nullopt;
  const std::string host = rest.substr(0, slash);
  constexpr std::string_view kLocalhost = "localhost";
  if (!host.empty() && !(host.size() == kLocalhost.size() && hasPrefixCaseless(host, kLocalhost))) {
    return std::nullopt;
  }
  std::string path;
  // With no ? or # the count is huge and substr runs to the end; otherwise the path stops before
  // the query or fragment.
  const std::string encoded = rest.substr(slash, rest.find_first_of("?#") - slash);
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] != '%') {
      path += encoded[i];
      continue;
    }
    // Two characters must follow the %: for "/a%4", i+2 is 4, the size, so it fails.
    if (i + 2 >= encoded.size()) return std::nullopt;
    const int high = hexValue(encoded[i + 1]);
    const int low = hexValue(encoded[i + 2]);
    // %00 is refused because a NUL would cut the path short; %2F gives 2*16+15 = 47, a slash.
    if (high < 0 || low < 0 || (high == 0 && low == 0)) return std::nullopt;
    path += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return path;
}

// Names the system runs instead of showing: desktop entries, application
// bundles and terminal scripts (macOS), and Windows programs and shortcuts.
bool hasLauncherName(const fs::path& path) {
  static constexpr std::array<std::string_view, 22> kLauncherExtensions = {
      ".desktop", ".app", ".command", ".tool", ".terminal", ".workflow", ".action", ".appimage",
      ".jar",     ".exe", ".com",     ".bat",  ".cmd",      ".scr",      ".msi",    ".ps1",
      ".vbs",     ".wsf", ".lnk",     ".url",  ".pif",      ".cpl"};
  // Only the last extension counts, compared lowercased: "x.tar.EXE" matches ".exe".
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return std::find(kLauncherExtensions.begin(), kLauncherExtensions.end(), extension) != kLauncherExtensions.end();
}

bool hasExecuteBit(const fs::file_status& status) {
  constexpr auto kAnyExecute = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
  // Directories are not regular files, so a searchable folder does not count.
  return fs::is_regular_file(status) && (status.permissions() & kAnyExecute) != fs::perms::none;
}

// "/a/b.app/" names the bundle b.app, not an empty file name.
fs::path withoutTrailingSeparators(const fs::path& path) {
  std::string text = path.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

bool isLauncher(const fs::path& path) {
  const fs::path named = withoutTrailingSeparators(path);
  if (hasLauncherName(named)) return true;
  std::error_code ec;
  const fs::file_status own = fs::symlink_status(named, ec);
  // A path whose status cannot be read is not a launcher; a name match has already returned true.
  if (ec) return false;
  if (fs::is_symlink(own)) {
    // What the link points at is what would be run.
    const fs::path target = fs::weakly_canonical(named, ec);
    if (!ec && hasLauncherName(target)) return true;
  }
  // status() follows links, so a link to an executable file counts as well.
  return hasExecuteBit(fs::status(named, ec));
}

Result<OpenTarget> classifyOpenTarget(const std::string& target) {
  if (target.empty() || hasControlCharacter(target)) return makeError("Failed to open: invalid address or path");
  for (std::string_view scheme : {"http://", "https://"}) {
    if (hasPrefixCaseless(target, scheme)) {
      // Anything longer than the bare scheme passes without further parsing.
      if (target.size() == scheme.size()) return makeError("Failed to open: address has no host");
      return OpenTarget{OpenTarget::Kind::WebUrl, target, {}};
    }
  }
  if (hasPrefixCaseless(target, "file://")) {
    auto path = filePathOfUrl(target);
    if (!path) return makeError("Failed to open '" + target + "': not a file on this computer");
    return OpenTarget{OpenTarget::Kind::FileUrl, target, *path};
  }
  // Only absolute paths; a relative one falls through to the error.
  if (target.front() == '/') return OpenTarget{OpenTarget::Kind::FilePath, target, target};
  return makeError("Failed to open '" + target + "': only http, https and file paths can be opened");
}

Result<std::string> checkOpener(const std::string& program) {
  static constexpr std::array<std::string_view, 10> kOpeners = {
      "xdg-open",         "gio",    "open",     "firefox",   "google-chrome", "chromium",
      "chromium-browser", "safari", "kde-open", "gnome-open"};
  // Exact, case-sensitive match on a bare name, so a path such as /usr/bin/open is refused.
  if (std::find(kOpeners.begin(), kOpeners.end(), program) == kOpeners.end()) {
    return makeError("Failed to open with '" + program + "': not a known browser or opener");
  }
  return program;
}

}  // namespace vexlo::shell
