#pragma once
// The web page of the main window. Debian's engine gets no security fixes,
// so the page may only ever show our own compiled-in origin: navigation and
// new windows anywhere else are refused, and web links go to the system
// browser instead.

#include <QWebEnginePage>

namespace vexlo::shell {

bool isAppOrigin(const QUrl& url);

class ShellPage final : public QWebEnginePage {
  Q_OBJECT

 public:
  ShellPage(QWebEngineProfile* profile, QObject* parent = nullptr);

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
  QWebEnginePage* createWindow(WebWindowType type) override;
};

// Opens http and https addresses in the system browser; nothing else.
void openInSystemBrowser(const QUrl& url);

}  // namespace vexlo::shell
