#pragma once
// The shell's facilities for the page (opening addresses, the file chooser,
// restart, start at login, the updater and the app configuration), offered
// through the same bridge as the host commands but kept in their own table:
// they need the desktop session, so `vexlo invoke` does not offer them.

#include <functional>
#include <optional>
#include <string>

#include "base/json.h"
#include "base/result.h"
#include "core/command_table.h"
#include "shell/autostart.h"
#include "shell/open_target.h"

namespace vexlo::shell {

struct FileDialogOptions {
  bool directory = false;
  bool multiple = false;
  std::optional<std::string> title;
  std::optional<std::string> defaultPath;
};

// The desktop services behind the facilities; the Qt shell implements them,
// tests fake them. Called on the main thread.
class DesktopServices {
 public:
  virtual ~DesktopServices() = default;
  // `opener` has been checked against the allowed openers.
  virtual Status openExternal(const OpenTarget& target, const std::optional<std::string>& opener) = 0;
  // Shows the file selected in the system's file manager, without opening it.
  virtual Status revealInFileManager(const std::string& path) = 0;
  // null when cancelled, else one path, or an array of paths with `multiple`.
  virtual Json chooseFiles(const FileDialogOptions& options) = 0;
  // Asks the application to exit and start again.
  virtual void restart() = 0;
  // A system notification; an error when the desktop has no way to show one.
  virtual Status notify(const std::string& title, const std::string& body) = 0;
  // {"hidden": closed to the tray, "visible": on screen and not minimised,
  //  "focused": the active window}.
  virtual Json windowState() = 0;
};

struct ShellCommandContext {
  DesktopServices* services = nullptr;  // outlives the table
  Autostart autostart;
  Json appConfig;
  // The embedded local cloud's unused e-mail verification and password-reset
  // codes for one address, as [{"email","requestType","link","expiresAtMs"}]:
  // no e-mail leaves this computer, so the page shows the person at the
  // desktop the link instead. Empty in a build on a Firebase project.
  std::function<Json(const std::string& email)> pendingCloudActions = {};
};

void registerShellCommands(core::CommandTable& table, ShellCommandContext context);

}  // namespace vexlo::shell
