#pragma once
// The shell facilities' desktop services through Qt: the system's default
// handlers, the file chooser and the restart request.

#include <QPointer>
#include <QWidget>
#include <functional>

#include "shell/shell_commands.h"

namespace vexlo::shell {

class QtDesktopServices final : public DesktopServices {
 public:
  // `dialogParent` may go away; `requestRestart` ends the event loop so
  // the successor starts once this process has let go of its files.
  QtDesktopServices(QWidget* dialogParent, std::function<void()> requestRestart)
      : m_dialogParent(dialogParent), m_requestRestart(std::move(requestRestart)) {}

  Status openExternal(const OpenTarget& target, const std::optional<std::string>& opener) override;
  Json chooseFiles(const FileDialogOptions& options) override;
  void restart() override { m_requestRestart(); }

 private:
  QPointer<QWidget> m_dialogParent;
  std::function<void()> m_requestRestart;
};

}  // namespace vexlo::shell
