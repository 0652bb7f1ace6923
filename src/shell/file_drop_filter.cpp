/*
 * Turns drops onto one window or any widget inside it into a callback with the dropped local file
 * paths, without consuming the event.
 */
#include "shell/file_drop_filter.h"

#include <QDropEvent>
#include <QMimeData>

namespace vexlo::shell {

std::vector<std::string> localPathsOf(const QList<QUrl>& urls) {
  std::vector<std::string> paths;
  for (const QUrl& url : urls) {
    if (!url.isLocalFile()) continue;
    const QString path = url.toLocalFile();
    // File URLs that map to an empty path are skipped as well.
    if (!path.isEmpty()) paths.push_back(path.toStdString());
  }
  return paths;
}

FileDropFilter::FileDropFilter(QWidget* window, std::function<void(std::vector<std::string>)> onDrop, QObject* parent)
    : QObject(parent), m_window(window), m_onDrop(std::move(onDrop)) {}

bool FileDropFilter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Drop || m_window.isNull()) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  // The filter sees drops on every widget of the application, so only the window and its
  // descendants count.
  if (widget == nullptr || (widget != m_window && !m_window->isAncestorOf(widget))) return false;
  const auto* drop = static_cast<QDropEvent*>(event);
  if (drop->mimeData() == nullptr || !drop->mimeData()->hasUrls()) return false;
  auto paths = localPathsOf(drop->mimeData()->urls());
  if (!paths.empty()) m_onDrop(std::move(paths));
  return false;  // the page still sees the drop (and ignores its files)
}

}  // namespace vexlo::shell
