#include "shell/shell_page.h"

#include <QDesktopServices>
#include <QTimer>
#include <QWebEngineProfile>
#include <iostream>

#include "shell/asset_scheme_handler.h"

namespace vexlo::shell {
namespace {

// Stands in for a new window just long enough to learn where it was meant
// to go, then hands web addresses to the system browser.
class ExternalLinkCatcher final : public QWebEnginePage {
 public:
  explicit ExternalLinkCatcher(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {
    // A window that never navigates (window.open() with no address) must
    // not linger.
    QTimer::singleShot(5000, this, &QObject::deleteLater);
  }

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType /*type*/, bool /*isMainFrame*/) override {
    openInSystemBrowser(url);
    deleteLater();
    return false;
  }
};

}  // namespace

bool isAppOrigin(const QUrl& url) {
  return url.scheme() == QLatin1String(kAppScheme) && url.host() == QLatin1String(kAppHost) && url.port() == -1;
}

void openInSystemBrowser(const QUrl& url) {
  const QString scheme = url.scheme();
  if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty()) {
    QDesktopServices::openUrl(url);
  }
}

ShellPage::ShellPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {}

bool ShellPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
  if (isAppOrigin(url)) return true;
  // Empty frames the page builds itself stay on our origin.
  if (!isMainFrame && (url.toString() == QLatin1String("about:blank") || url.toString() == "about:srcdoc")) {
    return true;
  }
  if (type == NavigationTypeLinkClicked) openInSystemBrowser(url);
  std::cerr << "[Shell] Blocked navigation to " << url.toDisplayString().toStdString() << "\n";
  return false;
}

QWebEnginePage* ShellPage::createWindow(WebWindowType /*type*/) { return new ExternalLinkCatcher(profile(), this); }

}  // namespace vexlo::shell
