#pragma once
// Start at login: a per-user registration, named after the product, that
// starts the program's own executable with no arguments. On Linux an XDG
// autostart entry, on macOS a LaunchAgent property list.

#include <filesystem>
#include <string>

#include "base/result.h"

namespace vexlo::shell {

class Autostart {
 public:
  enum class Format { XdgDesktopEntry, LaunchAgent };

  Autostart(std::filesystem::path entryFile, std::string executable, Format format)
      : m_entryFile(std::move(entryFile)), m_executable(std::move(executable)), m_format(format) {}

  // The registration of this OS for the current user (HOME / XDG_CONFIG_HOME).
  static Autostart forCurrentUser(std::string executable);

  [[nodiscard]] bool isEnabled() const;
  // Writes the registration atomically; the login session reads it.
  [[nodiscard]] Status enable() const;
  // Removing a registration that is not there succeeds.
  [[nodiscard]] Status disable() const;

  [[nodiscard]] const std::filesystem::path& entryFile() const { return m_entryFile; }
  [[nodiscard]] std::string entryText() const;

 private:
  std::filesystem::path m_entryFile;
  std::string m_executable;
  Format m_format;
};

// The Exec value of a desktop entry that runs `executable` with no
// arguments, quoted by the Desktop Entry rules.
std::string desktopEntryExec(const std::string& executable);

// The absolute path of the running executable, or empty when unknown.
std::string currentExecutablePath();

}  // namespace vexlo::shell
