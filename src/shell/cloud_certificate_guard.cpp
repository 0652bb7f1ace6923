/*
 * Decides every certificate error the page's engine reports. For the configured cloud with a
 * pinned fingerprint, the presented chain goes to chainMatchesPin, and the certificate is accepted
 * on a match. Any other error, and any chain that fails the check, is logged to standard error and
 * rejected.
 */
#include "shell/cloud_certificate_guard.h"

#include <QDateTime>
#include <QSslCertificate>
#include <QWebEngineCertificateError>
#include <QWebEnginePage>
#include <iostream>

#include "shell/cloud_pin.h"

namespace vexlo::shell {
namespace {

bool isPinnedCloud(const QUrl& url, const CloudAddress& cloud) {
  // The pin applies only to https on the cloud's exact host and port. url.port(443) supplies 443
  // when the URL names no port.
  return cloud.secure && !cloud.fingerprint.empty() && url.scheme() == QLatin1String("https") &&
         url.host().toStdString() == bareHost(cloud.host) && url.port(443) == cloud.port;
}

}  // namespace

void guardCertificateErrors(QWebEnginePage* page, std::optional<CloudAddress> cloud) {
  QObject::connect(page, &QWebEnginePage::certificateError, page,
                   [cloud = std::move(cloud)](const QWebEngineCertificateError& error) {
                     // A copy is answered because the signal hands over a const reference.
                     QWebEngineCertificateError answer = error;
                     const QUrl url = error.url();
                     if (cloud && isPinnedCloud(url, *cloud)) {
                       PinCheck check;
                       // Each certificate is passed as its DER bytes, in the order the engine
                       // lists the chain.
                       for (const auto& certificate : error.certificateChain()) {
                         const QByteArray der = certificate.toDer();
                         check.chainDer.emplace_back(der.constData(), static_cast<std::size_t>(der.size()));
                       }
                       check.host = bareHost(cloud->host);
                       check.fingerprint = cloud->fingerprint;
                       check.nowSeconds = QDateTime::currentSecsSinceEpoch();
                       // On a match the lambda returns early and so skips the rejection at its
                       // end.
                       if (chainMatchesPin(check)) {
                         answer.acceptCertificate();
                         return;
                       }
                       std::cerr << "[Shell] The cloud at " << cloud->origin()
                                 << " presented a certificate that does not verify up to the pinned SHA-256 "
                                 << cloud->fingerprint << ": refused\n";
                     } else {
                       std::cerr << "[Shell] Certificate error for " << url.toDisplayString().toStdString() << ": "
                                 << error.description().toStdString() << ": refused\n";
                     }
                     answer.rejectCertificate();
                   });
}

}  // namespace vexlo::shell
