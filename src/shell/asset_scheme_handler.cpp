#include "shell/asset_scheme_handler.h"

#include <QBuffer>
#include <QFile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <iostream>

#include "shell/content_security_policy.h"

namespace vexlo::shell {

void registerAppScheme() {
  QWebEngineUrlScheme scheme(kAppScheme);
  // Host syntax gives the page the origin "app://ui"; SecureScheme makes it a
  // secure context (IndexedDB, crypto.subtle). Not LocalScheme: that would
  // deny the page every request to the loopback local cloud.
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
  QWebEngineUrlScheme::registerScheme(scheme);
}

AssetSchemeHandler::AssetSchemeHandler(AssetTable assets, std::string contentSecurityPolicy, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), m_assets(assets), m_policy(std::move(contentSecurityPolicy)) {
  QFile script(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
  if (script.open(QIODevice::ReadOnly)) m_webChannelScript = script.readAll();
}

void AssetSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  const QUrl url = job->requestUrl();
  if (url.host() != QLatin1String(kAppHost) || job->requestMethod() != "GET") {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  const QString path = url.path();
  QByteArray body;
  QByteArray mimeType;
  if (path == QLatin1String("/qwebchannel.js") && !m_webChannelScript.isEmpty()) {
    body = m_webChannelScript;
    mimeType = "text/javascript";
  } else {
    auto asset = m_assets.load(path.toStdString());
    if (!asset) {
      if (asset.error().rfind("Not found", 0) != 0) std::cerr << "[Shell] " << asset.error() << "\n";
      job->fail(QWebEngineUrlRequestJob::UrlNotFound);
      return;
    }
    if (isHtmlMimeType(asset->mimeType)) asset->body = insertCspMeta(asset->body, m_policy);
    body = QByteArray::fromStdString(asset->body);
    // The engine takes the type without parameters; the charset is UTF-8.
    const std::string& type = asset->mimeType;
    mimeType = QByteArray::fromStdString(type.substr(0, type.find(';')));
  }
  auto* buffer = new QBuffer(job);
  buffer->setData(body);
  buffer->open(QIODevice::ReadOnly);
  job->reply(mimeType, buffer);
}

}  // namespace vexlo::shell
