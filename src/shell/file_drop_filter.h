#pragma once
// Files dropped anywhere on the window, as local paths. The web view hands
// the page File objects without their paths; the page needs the paths (it
// passes them to Claude), so the host watches drops itself and lets the
// event go on to the page, which only suppresses its default handling.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

namespace vexlo::shell {

// Local file paths among dropped addresses, in order; others are skipped.
std::vector<std::string> localPathsOf(const QList<QUrl>& urls);

class FileDropFilter final : public QObject {
  Q_OBJECT

 public:
  // Watches drops onto `window` and its children (the web view's own widget
  // is created and replaced by the engine, so the filter sits on the
  // application and picks out drops onto this window).
  FileDropFilter(QWidget* window, std::function<void(std::vector<std::string>)> onDrop, QObject* parent = nullptr);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> m_window;
  std::function<void(std::vector<std::string>)> m_onDrop;
};

}  // namespace vexlo::shell
