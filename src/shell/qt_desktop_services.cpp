/*
 * Carries out the shell's desktop requests with Qt: opening addresses and files with the default
 * handler or a named program, showing a file in the platform's file manager, the file chooser,
 * notifications and the window state. Dialogs and the window state use the parent widget held in a
 * QPointer, and notify fails until a notifier has been set. Revealing a file takes a per-platform
 * route and falls back to opening the containing folder when that route cannot start.
 */
#include "shell/qt_desktop_services.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>
#include <iostream>

#include "shell/main_window.h"

#if !defined(__APPLE__) && !defined(_WIN32)
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#endif

namespace vexlo::shell {
namespace {

// The folder holding `path`, in the default file manager.
Status openContainingFolder(const QString& path) {
  // absolutePath gives the parent folder, so for /a/b/c.txt the manager opens /a/b; a relative
  // path is resolved against the current directory.
  const QString folder = QFileInfo(path).absolutePath();
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder))) {
    return makeError("Failed to show '" + path.toStdString() + "': no file manager");
  }
  return okStatus();
}

}  // namespace

Status QtDesktopServices::openExternal(const OpenTarget& target, const std::optional<std::string>& opener) {
  const QString value = QString::fromStdString(target.value);
  // File paths become file: URLs; anything else must parse in strict mode, so a malformed address
  // is refused rather than repaired.
  const QUrl url =
      target.kind == OpenTarget::Kind::FilePath ? QUrl::fromLocalFile(value) : QUrl(value, QUrl::StrictMode);
  if (!url.isValid()) return makeError("Failed to open '" + target.value + "': invalid address");
  if (opener) {
    // An argument vector, never a shell line: the address is one argument.
    const QString argument = target.kind == OpenTarget::Kind::FilePath ? value : url.toString(QUrl::FullyEncoded);
    // Success means only that the program started; its own failure to open the target is not seen
    // here.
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

Status QtDesktopServices::revealInFileManager(const std::string& path) {
  const QString file = QString::fromStdString(path);
#if defined(__APPLE__)
  // open -R selects the file in Finder; only a failure to launch falls back to the folder.
  if (!QProcess::startDetached(QStringLiteral("open"), {QStringLiteral("-R"), file})) return openContainingFolder(file);
  return okStatus();
#elif defined(_WIN32)
  // Explorer takes /select, and the path as one argument, with native backslashes.
  const QString argument = QStringLiteral("/select,") + QDir::toNativeSeparators(file);
  if (!QProcess::startDetached(QStringLiteral("explorer.exe"), {argument})) return openContainingFolder(file);
  return okStatus();
#else
  // File managers offer ShowItems (selects the file in its folder); without
  // one on the session bus, the folder itself is opened.
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return openContainingFolder(file);
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  // ShowItems takes a list of file URIs and a startup id, sent empty here.
  call << QStringList{QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded)} << QString();
  // Asynchronous with a 5000 ms timeout, so this returns OK before the file manager answers; an
  // error or timeout opens the folder instead and is only logged if that fails too.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [file](QDBusPendingCallWatcher* self) {
    if (self->isError()) {
      auto fallback = openContainingFolder(file);
      if (!fallback) std::cerr << "[Shell] " << fallback.error() << "\n";
    }
    // The watcher has no parent and frees itself once finished.
    self->deleteLater();
  });
  return okStatus();
#endif
}

Status QtDesktopServices::notify(const std::string& title, const std::string& body) {
  // The QPointer is null before setNotifier and again after the notifier object is destroyed.
  if (m_notifier.isNull()) return makeError("Failed to show the notification: not ready yet");
  return m_notifier->show(title, body);
}

Json QtDesktopServices::windowState() { return windowStateJson(m_dialogParent); }

Json QtDesktopServices::chooseFiles(const FileDialogOptions& options) {
  const QString title = options.title ? QString::fromStdString(*options.title) : QString();
  const QString start = options.defaultPath ? QString::fromStdString(*options.defaultPath) : QString();
  // A directory choice wins over multiple; with multiple it still yields one path, wrapped in an
  // array so the result's shape matches the flag.
  if (options.directory) {
    const QString dir = QFileDialog::getExistingDirectory(m_dialogParent, title, start);
    // Cancelling gives null, not an empty array or string.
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
