#include "shell/qt_desktop_services.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QProcess>
#include <QUrl>

namespace vexlo::shell {

Status QtDesktopServices::openExternal(const OpenTarget& target, const std::optional<std::string>& opener) {
  const QString value = QString::fromStdString(target.value);
  const QUrl url =
      target.kind == OpenTarget::Kind::FilePath ? QUrl::fromLocalFile(value) : QUrl(value, QUrl::StrictMode);
  if (!url.isValid()) return makeError("Failed to open '" + target.value + "': invalid address");
  if (opener) {
    // An argument vector, never a shell line: the address is one argument.
    const QString argument = target.kind == OpenTarget::Kind::FilePath ? value : url.toString(QUrl::FullyEncoded);
    if (!QProcess::startDetached(QString::fromStdString(*opener), {argument})) {
      return makeError("Failed to open '" + target.value + "' with " + *opener + ": the program could not be started");
    }
    return okStatus();
  }
  if (!QDesktopServices::openUrl(url)) {
    return makeError("Failed to open '" + target.value + "': no program handles it");
  }
  return okStatus();
}

Json QtDesktopServices::chooseFiles(const FileDialogOptions& options) {
  const QString title = options.title ? QString::fromStdString(*options.title) : QString();
  const QString start = options.defaultPath ? QString::fromStdString(*options.defaultPath) : QString();
  if (options.directory) {
    const QString dir = QFileDialog::getExistingDirectory(m_dialogParent, title, start);
    if (dir.isEmpty()) return nullptr;
    return options.multiple ? Json::array({dir.toStdString()}) : Json(dir.toStdString());
  }
  if (options.multiple) {
    const QStringList files = QFileDialog::getOpenFileNames(m_dialogParent, title, start);
    if (files.isEmpty()) return nullptr;
    Json out = Json::array();
    for (const QString& f : files) out.push_back(f.toStdString());
    return out;
  }
  const QString file = QFileDialog::getOpenFileName(m_dialogParent, title, start);
  if (file.isEmpty()) return nullptr;
  return file.toStdString();
}

}  // namespace vexlo::shell
