#pragma once
// The shell facilities' desktop services through Qt: the system's default
// handlers, the file chooser and the restart request.

#include <QPointer>
#include <QWidget>
#include <functional>

#include "shell/desktop_notifier.h"
#include "shell/shell_commands.h"

namespace vexlo::shell {

class QtDesktopServices final : public DesktopServices {
 public:
  // `dialogParent` may go away; `requestRestart` ends the event loop so
  // the successor starts once this process has let go of its files.
  QtDesktopServices(QWidget* dialogParent, std::function<void()> requestRestart)
      : m_dialogParent(dialogParent), m_requestRestart(std::move(requestRestart)) {}

  // Set once the tray icon exists.
  void setNotifier(DesktopNotifier* notifier) { m_notifier = notifier; }

  Status openExternal(const OpenTarget& target, const std::optional<std::string>& opener) override;
  Status revealInFileManager(const std::string& path) override;
  Json chooseFiles(const FileDialogOptions& options) override;
  void restart() override { m_requestRestart(); }
  Status notify(const std::string& title, const std::string& body) override;
  Json windowState() override;

 private:
  QPointer<QWidget> m_dialogParent;
  QPointer<DesktopNotifier> m_notifier;
  std::function<void()> m_requestRestart;
};

}  // namespace vexlo::shell
