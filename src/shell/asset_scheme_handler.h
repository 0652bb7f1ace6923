#pragma once
// Serves the compiled-in page at app://ui/, with the content security policy
// inserted into HTML and Qt's qwebchannel.js at /qwebchannel.js.

#include <QByteArray>
#include <QWebEngineUrlSchemeHandler>
#include <string>

#include "shell/asset_table.h"

namespace vexlo::shell {

inline constexpr const char* kAppScheme = "app";
inline constexpr const char* kAppHost = "ui";

// Must run before the QApplication exists.
void registerAppScheme();

class AssetSchemeHandler final : public QWebEngineUrlSchemeHandler {
  Q_OBJECT

 public:
  AssetSchemeHandler(AssetTable assets, std::string contentSecurityPolicy, QObject* parent = nullptr);
  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  AssetTable m_assets;
  std::string m_policy;
  QByteArray m_webChannelScript;
};

}  // namespace vexlo::shell
