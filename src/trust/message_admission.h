#pragma once
// Whether a phone message may run: signed by a device this desktop paired,
// for this project and this message, recently, and never before. The page
// asks before it queues a phone prompt; this is the only place that decides.

#include <cstdint>
#include <optional>
#include <string>

#include "base/result.h"
#include "trust/message_ledger.h"
#include "trust/trust_store.h"

namespace vexlo::trust {

struct MessageClaim {
  std::string projectId;
  std::string messageId;
  std::string text;
  std::string attachmentPath;
  std::int64_t serverTime = 0;  // the document's `time`, set by the cloud when it was written
  // The signature fields; all three or the message counts as unsigned.
  std::optional<std::string> deviceId;
  std::optional<std::int64_t> signedAt;
  std::optional<std::string> signature;
};

struct Admission {
  bool run = false;
  // "signed", "unsigned-allowed" (signatures are switched off), or why not:
  // "not-signed", "unknown-device", "bad-signature", "stale", "replayed".
  std::string reason;
  std::string deviceName;  // the paired device that signed, when known
};

class MessageAdmission {
 public:
  // The phone's clock and the cloud's may disagree a little.
  static constexpr std::int64_t kSignedAtWindowMs = 10LL * 60 * 1000;
  // Older documents are history, never run; well inside the ledger's retention.
  static constexpr std::int64_t kMaxAgeMs = 60LL * 60 * 1000;

  MessageAdmission(TrustStore& store, MessageLedger& ledger, NowMs now);

  // An error only when the stored state cannot be read or the ledger cannot
  // be written; the caller then runs nothing.
  Result<Admission> admit(const MessageClaim& claim);

 private:
  TrustStore& m_store;
  MessageLedger& m_ledger;
  NowMs m_now;
};

}  // namespace vexlo::trust
