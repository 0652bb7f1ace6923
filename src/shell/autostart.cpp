/*
 * Manages the per-user start-at-login registration. forCurrentUser picks the file location for the
 * OS, and entryText renders either a LaunchAgent property list or an XDG desktop entry that names
 * the executable. enable writes that text through a temporary file and a rename, disable deletes
 * the file, and isEnabled checks only that a regular file exists there. currentExecutablePath
 * supplies the executable; an empty one makes enable fail.
 */
#include "shell/autostart.h"

#include <cstdlib>
#include <fstream>
#include <system_error>

#include "shell/markup_escape.h"

#if defined(__APPLE__)
#include <mach-o/dyld.h>

#include <vector>
#endif

namespace vexlo::shell {
namespace {

namespace fs = std::filesystem;

constexpr const char* kProductName = "vexlo";

// Escapes for a desktop entry string value (after Exec quoting).
std::string desktopValueEscape(const std::string& text) {
  // Only backslash and newline are escaped; every other character passes through unchanged.
  std::string out;
  for (char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

Status writeAtomically(const fs::path& file, const std::string& text) {
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  if (ec) return makeError("Failed to create " + file.parent_path().string() + ": " + ec.message());
  const fs::path temp = file.string() + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
    // Flushing before the stream check makes a failed write show up here, instead of being lost
    // when the stream closes at the end of the block.
    out.flush();
    if (!out) {
      fs::remove(temp, ec);
      return makeError("Failed to write " + temp.string());
    }
  }
  // Renaming over an existing entry replaces it.
  fs::rename(temp, file, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    return makeError("Failed to write " + file.string() + ": " + ec.message());
  }
  return okStatus();
}

}  // namespace

std::string desktopEntryExec(const std::string& executable) {
  // Reserved characters force double quotes; inside them ", `, $ and \ are
  // backslash-escaped. A literal % is always doubled (field codes).
  const std::string reserved = " \t\n\"'\\><~|&;$*?#()`";
  // Quoting is needed only when a reserved character occurs; a plain path such as /usr/bin/tool is
  // written as it is.
  bool quote = executable.find_first_of(reserved) != std::string::npos;
  std::string out;
  for (char c : executable) {
    if (c == '%') {
      out += "%%";
    } else if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) {
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
  // Example: "/opt/my app/run$" contains a space, so it becomes "/opt/my app/run\$" inside double
  // quotes. "/a%b" has no reserved character and becomes /a%%b without quotes.
  return quote ? "\"" + out + "\"" : out;
}

Autostart Autostart::forCurrentUser(std::string executable) {
  const char* homeEnv = std::getenv("HOME");
  // Without HOME the registration path is relative to the current directory.
  const fs::path home = homeEnv != nullptr ? homeEnv : "";
#if defined(__APPLE__)
  return Autostart(home / "Library" / "LaunchAgents" / (std::string(kProductName) + ".plist"), std::move(executable),
                   Format::LaunchAgent);
#else
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // XDG_CONFIG_HOME is used only when it is absolute; otherwise the path falls back to ~/.config.
  const fs::path config = (xdg != nullptr && *xdg == '/') ? fs::path(xdg) : home / ".config";
  return Autostart(config / "autostart" / (std::string(kProductName) + ".desktop"), std::move(executable),
                   Format::XdgDesktopEntry);
#endif
}

std::string Autostart::entryText() const {
  if (m_format == Format::LaunchAgent) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n<dict>\n"
           "  <key>Label</key>\n  <string>" +
           std::string(kProductName) +
           "</string>\n"
           "  <key>ProgramArguments</key>\n  <array>\n    <string>" +
           escapeMarkup(m_executable) +
           "</string>\n  </array>\n"
           "  <key>RunAtLoad</key>\n  <true/>\n"
           "</dict>\n</plist>\n";
  }
  // The Exec value is quoted first and then escaped as a desktop-entry string, so a backslash
  // added by quoting is doubled again: run$ ends up as run\\$ in the file.
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Version=1.0\n"
         "Name=" +
         std::string(kProductName) +
         "\n"
         "Comment=" +
         std::string(kProductName) + " desktop\nExec=" + desktopValueEscape(desktopEntryExec(m_executable)) +
         "\n"
         "StartupNotify=false\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

bool Autostart::isEnabled() const {
  std::error_code ec;
  return fs::is_regular_file(m_entryFile, ec);
}

Status Autostart::enable() const {
  if (m_executable.empty()) return makeError("Failed to enable start at login: the program's path is unknown");
  // writeAtomically creates the target directory if it is missing.
  return writeAtomically(m_entryFile, entryText());
}

Status Autostart::disable() const {
  std::error_code ec;
  // Removing a file that does not exist sets no error, so disabling twice succeeds.
  fs::remove(m_entryFile, ec);
  if (ec) return makeError("Failed to disable start at login: " + ec.message());
  return okStatus();
}

std::string currentExecutablePath() {
#if defined(__APPLE__)
  // The first call passes a null buffer and only reports the size needed; the extra byte keeps the
  // buffer terminated.
  std::uint32_t size = 0;
  _NSGetExecutablePath(nullptr, &size);
  std::vector<char> buffer(size + 1, '\0');
  if (_NSGetExecutablePath(buffer.data(), &size) != 0) return {};
  std::error_code ec;
  const auto canonical = fs::weakly_canonical(buffer.data(), ec);
  // If canonicalising fails, the raw path from the loader is answered instead.
  return ec ? std::string(buffer.data()) : canonical.string();
#else
  std::error_code ec;
  const auto path = fs::read_symlink("/proc/self/exe", ec);
  // /proc/self/exe links to the running binary; any failure to read it yields an empty path.
  return ec ? std::string() : path.string();
#endif
}

}  // namespace vexlo::shell
