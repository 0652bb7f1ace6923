#pragma once
// The page's certificate errors. The engine asks only when a certificate
// did not verify against the system's authorities; the one answer other
// than refusal is for the cloud of the user's own, when the chain verifies
// up to the certificate pinned by its fingerprint (cloud_pin.h). Every
// other error is refused: there is no blanket override.

#include <optional>

#include "shell/cloud_address.h"

class QWebEnginePage;

namespace vexlo::shell {

void guardCertificateErrors(QWebEnginePage* page, std::optional<CloudAddress> cloud);

}  // namespace vexlo::shell
