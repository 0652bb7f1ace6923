#pragma once
// Whether a scheduled prompt or an alert may make this desktop act: signed by
// a device this desktop paired, or sealed here by the person at the desktop.
// Unlike a phone message they run long after they were written, so there is
// no freshness window on the signature; a schedule runs once, ever, and one
// whose time lies too far back is not run any more, which bounds the ledger
// that remembers the ones that ran.

#include <functional>
#include <optional>
#include <string>

#include "base/result.h"
#include "trust/desktop_seal.h"
#include "trust/message_admission.h"
#include "trust/message_ledger.h"
#include "trust/signed_payload.h"
#include "trust/trust_store.h"

namespace vexlo::trust {

inline constexpr const char* kScheduleLedgerFileName = "schedule-ledger.json";

struct Signature {
  std::optional<std::string> deviceId;
  std::optional<std::int64_t> signedAt;
  std::optional<std::string> signature;
};

class ScheduledAdmission {
 public:
  static constexpr std::int64_t kMaxScheduleAgeMs = 30LL * 24 * 60 * 60 * 1000;
  // Longer than the age limit: a schedule whose claim is forgotten is too old
  // to run again.
  static constexpr std::int64_t kLedgerRetentionMs = kMaxScheduleAgeMs + 24LL * 60 * 60 * 1000;

  ScheduledAdmission(TrustStore& store, MessageLedger& ledger, DesktopSeal& seal, NowMs now);

  // "signed" or "desktop" run; refusals: "not-signed", "unknown-device",
  // "bad-signature", "stale", "replayed". A schedule that runs is claimed
  // here, on disk, before the answer: it never runs twice, also across a
  // restart between this and its run.
  Result<Admission> admitSchedule(const ScheduleFields& fields, const Signature& signature);
  // An alert fires again and again; only its signature is checked.
  Result<Admission> admitAlert(const AlertFields& fields, const Signature& signature);

 private:
  // `payload` builds the signed bytes for a given signedAt.
  Result<Admission> verify(const Signature& signature,
                           const std::function<Result<std::string>(std::int64_t)>& payload) const;

  TrustStore& m_store;
  MessageLedger& m_ledger;
  DesktopSeal& m_seal;
  NowMs m_now;
};

}  // namespace vexlo::trust
