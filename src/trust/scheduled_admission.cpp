/*
 * Admits scheduled prompts and alerts through one shared check, verify. verify accepts either the
 * desktop's own seal or a paired device's ECDSA signature over the payload rebuilt with the
 * document's signedAt, and it requires a signature whatever the store's requireSignatures says.
 * admitSchedule adds the schedule ledger and an age limit around verify so that each schedule runs
 * once; admitAlert is verify alone.
 */
#include "trust/scheduled_admission.h"

#include <utility>

#include "trust/base64url.h"
#include "trust/device_key.h"

namespace vexlo::trust {

namespace {

Admission refused(std::string reason, std::string deviceName = {}) {
  return Admission{false, std::move(reason), std::move(deviceName)};
}

}  // namespace

ScheduledAdmission::ScheduledAdmission(TrustStore& store, MessageLedger& ledger, DesktopSeal& seal, NowMs now)
    : m_store(store), m_ledger(ledger), m_seal(seal), m_now(std::move(now)) {}

Result<Admission> ScheduledAdmission::verify(const Signature& signature,
                                             const std::function<Result<std::string>(std::int64_t)>& payload) const {
  if (!signature.deviceId || !signature.signedAt || !signature.signature) return refused("not-signed");
  // Built before the branch so both paths check the same bytes. A payload that cannot be built
  // ends as "bad-signature", not as an error.
  auto bytes = payload(*signature.signedAt);
  // The desktop id skips the trust store and is checked against the local seal key. Until that key
  // exists, every claim made under this id is refused.
  if (*signature.deviceId == kDesktopDeviceId) {
    if (!bytes) return refused("bad-signature");
    auto sealed = m_seal.verify(*bytes, *signature.signature);
    if (!sealed) return makeError(sealed.error());
    return *sealed ? Admission{true, "desktop", {}} : refused("bad-signature");
  }
  auto state = m_store.load();
  if (!state) return makeError(state.error());
  const PairedDevice* device = state->deviceByKeyId(*signature.deviceId);
  if (device == nullptr) return refused("unknown-device");
  const auto spki = decodeBase64(device->publicKey);
  const auto raw = decodeBase64(*signature.signature);
  if (!bytes || !spki || !raw || !verifySignature(*spki, *bytes, *raw)) return refused("bad-signature", device->name);
  return Admission{true, "signed", device->name};
}

Result<Admission> ScheduledAdmission::admitSchedule(const ScheduleFields& fields, const Signature& signature) {
  // Project ids never contain "/", so the key names one schedule of one project.
  const std::string key = fields.projectId + "/" + fields.scheduleId;
  auto seen = m_ledger.contains(key);
  if (!seen) return makeError(seen.error());
  if (*seen) return refused("replayed");
  auto admitted = verify(signature, [&](std::int64_t signedAt) {
    ScheduleFields signedFields = fields;
    signedFields.signedAt = signedAt;
    return schedulePayload(signedFields);
  });
  // An error or a refusal is passed through unchanged; the age check runs only once the signature
  // is valid.
  if (!admitted || !admitted->run) return admitted;
  // Age is measured from scheduledAt, not signedAt. A schedule set for 31 days ago is stale; one
  // set for next week is not.
  if (m_now() - fields.scheduledAt > kMaxScheduleAgeMs) return refused("stale", admitted->deviceName);
  auto fresh = m_ledger.claim(key);
  if (!fresh) return makeError(fresh.error());
  if (!*fresh) return refused("replayed");
  return admitted;
}

Result<Admission> ScheduledAdmission::admitAlert(const AlertFields& fields, const Signature& signature) {
  return verify(signature, [&](std::int64_t signedAt) {
    AlertFields signedFields = fields;
    signedFields.signedAt = signedAt;
    return alertPayload(signedFields);
  });
}

}  // namespace vexlo::trust
