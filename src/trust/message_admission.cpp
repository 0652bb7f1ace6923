/*
 * Decides whether one phone message runs. It checks the ledger first; then, only when signatures
 * are required, it checks the signature fields, the device, the two time windows and the
 * signature. Only after all that passes does it claim the message in the ledger.
 */
#include "trust/message_admission.h"

#include <cstdlib>
#include <utility>

#include "trust/base64url.h"
#include "trust/device_key.h"
#include "trust/signed_payload.h"

namespace vexlo::trust {

namespace {

Admission refused(std::string reason, std::string deviceName = {}) {
  return Admission{false, std::move(reason), std::move(deviceName)};
}

}  // namespace

MessageAdmission::MessageAdmission(TrustStore& store, MessageLedger& ledger, NowMs now)
    : m_store(store), m_ledger(ledger), m_now(std::move(now)) {}

Result<Admission> MessageAdmission::admit(const MessageClaim& claim) {
  auto state = m_store.load();
  if (!state) return makeError(state.error());
  // Project ids never contain "/", so the key names one message of one project.
  const std::string key = claim.projectId + "/" + claim.messageId;
  // This early look lets a replay be refused without any verification. The claim further down is
  // what actually stops two concurrent admits of the same message.
  auto seen = m_ledger.contains(key);
  if (!seen) return makeError(seen.error());
  if (*seen) return refused("replayed");

  Admission admitted{true, "unsigned-allowed", {}};
  if (state->requireSignatures) {
    if (!claim.deviceId || !claim.signedAt || !claim.signature) return refused("not-signed");
    const PairedDevice* device = state->deviceByKeyId(*claim.deviceId);
    if (device == nullptr) return refused("unknown-device");
    // There are two windows: signedAt must lie within 10 minutes either side of serverTime, and
    // serverTime must be at most an hour before now. For example, serverTime 30 minutes ago with
    // signedAt 4 minutes after it passes; serverTime 61 minutes ago is stale.
    if (std::llabs(*claim.signedAt - claim.serverTime) > kSignedAtWindowMs || m_now() - claim.serverTime > kMaxAgeMs) {
      return refused("stale", device->name);
    }
    auto payload =
        messagePayload({claim.projectId, claim.messageId, claim.text, claim.attachmentPath, *claim.signedAt});
    const auto spki = decodeBase64(device->publicKey);
    const auto signature = decodeBase64(*claim.signature);
    if (!payload || !spki || !signature || !verifySignature(*spki, *payload, *signature)) {
      return refused("bad-signature", device->name);
    }
    admitted = Admission{true, "signed", device->name};
  }
  // Refused messages never reach this claim, so only admitted ones are recorded. A false here
  // means another call claimed the same key after the contains check.
  auto fresh = m_ledger.claim(key);
  if (!fresh) return makeError(fresh.error());
  if (!*fresh) return refused("replayed");
  return admitted;
}

}  // namespace vexlo::trust
