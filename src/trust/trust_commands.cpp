/*
 * Exposes the trust layer as page commands. These cover pairing and removing device keys, the
 * signature switch, project adoption, admission of phone messages, project requests, schedules,
 * alerts and permission answers, and sealing schedules and alerts made at the desktop.
 * registerCommands builds one Trust bundle, and every command lambda that needs stored state holds
 * a shared_ptr to it, so all commands work on the same store, ledgers and seal. Arguments, ids
 * above all, are validated here before the admission classes see them. Replies are JSON whose run,
 * act or adopted flag tells the page what to do.
 */
#include "trust/trust_commands.h"

#include <cmath>
#include <memory>
#include <optional>

#include "trust/base64url.h"
#include "trust/device_key.h"
#include "trust/message_admission.h"
#include "trust/scheduled_admission.h"
#include "trust/signed_payload.h"
#include "trust/trust_store.h"

namespace vexlo::trust {

using core::ArgType;
using core::CallArgs;
using core::CommandKind;

namespace {

constexpr std::size_t kMaxNameLength = 100;

// The parts of one running program that share the files.
struct Trust {
  // Members are constructed in declaration order. admission keeps references to store and ledger,
  // and scheduled to store, scheduleLedger and seal, so those must stay declared above them. The
  // schedule ledger uses its own file and the schedule retention.
  explicit Trust(const Services& s)
      : store(s.appDataDir),
        ledger(s.appDataDir, s.now),
        admission(store, ledger, s.now),
        scheduleLedger(s.appDataDir, s.now, MessageLedger::kMaxEntries, ScheduledAdmission::kLedgerRetentionMs,
                       kScheduleLedgerFileName),
        seal(s.appDataDir),
        scheduled(store, scheduleLedger, seal, s.now),
        now(s.now) {}
  TrustStore store;
  MessageLedger ledger;
  MessageAdmission admission;
  MessageLedger scheduleLedger;
  DesktopSeal seal;
  ScheduledAdmission scheduled;
  NowMs now;
};

// The fingerprint is recomputed from the stored key on every listing, and is left empty if that
// key does not decode.
Json deviceJson(const PairedDevice& d) {
  std::string fingerprint;
  if (auto spki = decodeBase64(d.publicKey)) fingerprint = fingerprintOf(*spki);
  return Json{{"id", d.id},
              {"name", d.name},
              {"os", d.os},
              {"publicKey", d.publicKey},
              {"keyId", d.keyId},
              {"fingerprint", fingerprint},
              {"pairedAt", d.pairedAt}};
}

// Milliseconds as the page sends them: a whole number in the range of dates.
std::optional<std::int64_t> millisArg(const CallArgs& a, const std::string& name) {
  // Absent and malformed values both give nullopt; each caller decides whether that means an error
  // or an unsigned claim.
  if (!a.has(name)) return std::nullopt;
  const double value = a.number(name);
  // Accepts whole numbers only, within ±9e15. That bound stays below 2^53, so the double holds the
  // value exactly and the cast loses nothing. Values such as 1.5, NaN and infinity are refused.
  if (!std::isfinite(value) || value != std::floor(value) || std::fabs(value) > 9.0e15) return std::nullopt;
  return static_cast<std::int64_t>(value);
}

// Non-empty and free of '/', which keeps ledger keys of the form project/message unambiguous.
bool isDocumentId(const std::string& id) { return !id.empty() && id.find('/') == std::string::npos; }

Result<Json> pairDevice(Trust& t, const CallArgs& a) {
  auto spki = parsePublicKey(a.string("publicKey"));
  if (!spki) return makeError(spki.error());
  std::string name = a.string("name");
  // The limit counts bytes, so a name written in multi-byte characters allows fewer than 100
  // characters.
  if (name.empty() || name.size() > kMaxNameLength) return makeError("Invalid device name: 1 to 100 characters");
  PairedDevice device;
  device.keyId = keyIdOf(*spki);
  // When the caller gives no id, the key id serves as the record id.
  device.id = a.optString("id").value_or(device.keyId);
  if (!isDocumentId(device.id)) return makeError("Invalid device id");
  device.name = std::move(name);
  device.os = a.optString("os").value_or("unknown");
  // Stored as base64url of the canonical SPKI, so the key id and every later decode refer to the
  // same bytes whatever form was pasted.
  device.publicKey = encodeBase64Url(*spki);
  device.pairedAt = t.now();
  // Pairing a key again replaces its record (a new name, a new request id).
  auto saved = t.store.modify([&](TrustState& state) -> Status {
    // Matching on either keyId or id leaves a single record, both when one key is paired again and
    // when one id is reused for a new key.
    std::erase_if(state.devices, [&](const PairedDevice& d) { return d.keyId == device.keyId || d.id == device.id; });
    state.devices.push_back(device);
    return okStatus();
  });
  if (!saved) return makeError(saved.error());
  return deviceJson(device);
}

Result<Json> admitMessage(Trust& t, const CallArgs& a) {
  MessageClaim claim;
  claim.projectId = a.string("projectId");
  claim.messageId = a.string("messageId");
  if (!isDocumentId(claim.projectId) || !isDocumentId(claim.messageId)) return makeError("Invalid message id");
  // Absent text and attachment are signed as empty strings, so a phone must sign "" for each one a
  // message lacks.
  claim.text = a.optString("text").value_or("");
  claim.attachmentPath = a.optString("attachmentPath").value_or("");
  auto serverTime = millisArg(a, "serverTime");
  if (!serverTime) return makeError("Invalid message time");
  claim.serverTime = *serverTime;
  claim.deviceId = a.optString("deviceId");
  claim.signature = a.optString("signature");
  // An absent or malformed signedAt leaves the claim unsigned, and admit then refuses it as
  // "not-signed" when signatures are required.
  claim.signedAt = millisArg(a, "signedAt");
  auto admission = t.admission.admit(claim);
  if (!admission) return makeError(admission.error());
  Json out{{"run", admission->run}, {"reason", admission->reason}};
  if (!admission->deviceName.empty()) out["deviceName"] = admission->deviceName;
  return out;
}

// Unlike a message, a project request must be signed even with signatures switched off, and no
// ledger is kept. Repeating an accepted request adds nothing, because adoption checks isAdopted
// first.
Result<Json> admitProjectRequest(Trust& t, const CallArgs& a) {
  const std::string projectId = a.string("projectId");
  const std::string path = a.string("path");
  if (!isDocumentId(projectId) || path.empty()) return makeError("Invalid project");
  auto state = t.store.load();
  if (!state) return makeError(state.error());
  const PairedDevice* device = state->deviceByKeyId(a.string("deviceId"));
  // Refusals are replies, not errors. The checks run device, then time, then signature, so the
  // reason names the first one that failed.
  if (device == nullptr) return Json{{"adopted", false}, {"reason", "unknown-device"}};
  auto serverTime = millisArg(a, "serverTime");
  auto signedAt = millisArg(a, "signedAt");
  // Uses the same windows as phone messages: signedAt within 10 minutes of serverTime, and
  // serverTime less than an hour old.
  if (!serverTime || !signedAt || std::llabs(*signedAt - *serverTime) > MessageAdmission::kSignedAtWindowMs ||
      t.now() - *serverTime > MessageAdmission::kMaxAgeMs) {
    return Json{{"adopted", false}, {"reason", "stale"}};
  }
  auto payload = projectPayload({projectId, path, *signedAt});
  const auto spki = decodeBase64(device->publicKey);
  const auto signature = decodeBase64(a.string("signature"));
  if (!payload || !spki || !signature || !verifySignature(*spki, *payload, *signature)) {
    return Json{{"adopted", false}, {"reason", "bad-signature"}};
  }
  auto saved = t.store.modify([&](TrustState& s) -> Status {
    if (!s.isAdopted(projectId, path)) s.projects.push_back({projectId, path});
    return okStatus();
  });
  if (!saved) return makeError(saved.error());
  return Json{{"adopted", true}, {"reason", "signed"}, {"deviceName", device->name}};
}

// Same shape as admitMessage's reply; deviceName is included only when a paired device signed.
Json admissionJson(const Admission& admission) {
  Json out{{"run", admission.run}, {"reason", admission.reason}};
  if (!admission.deviceName.empty()) out["deviceName"] = admission.deviceName;
  return out;
}

Result<ScheduleFields> scheduleFields(const CallArgs& a) {
  ScheduleFields f;
  f.projectId = a.string("projectId");
  f.scheduleId = a.string("scheduleId");
  // Both ids must be document ids, because they are joined into the schedule ledger key.
  if (!isDocumentId(f.projectId) || !isDocumentId(f.scheduleId)) return makeError("Invalid schedule id");
  f.message = a.string("message");
  auto at = millisArg(a, "scheduledAt");
  if (!at) return makeError("Invalid schedule time");
  f.scheduledAt = *at;
  // An absent permissionMode is signed as an empty string.
  f.permissionMode = a.optString("permissionMode").value_or("");
  return f;
}

Result<AlertFields> alertFields(const CallArgs& a) {
  AlertFields f;
  f.alertId = a.string("alertId");
  if (!isDocumentId(f.alertId)) return makeError("Invalid alert id");
  f.desktopId = a.string("desktopId");
  f.message = a.string("message");
  f.model = a.optString("model").value_or("");
  return f;
}

Signature signatureArgs(const CallArgs& a) {
  // A malformed signedAt becomes nullopt, which leads to a "not-signed" refusal rather than an
  // error.
  return Signature{a.optString("deviceId"), millisArg(a, "signedAt"), a.optString("signature")};
}

// The desktop's own seal over a payload built with the current time.
template <typename Fields, typename Build>
Result<Json> sealWith(Trust& t, Fields fields, Build build) {
  // fields is a copy, so stamping the current time leaves the caller's fields untouched. The
  // returned trio is what the document stores, and admit_schedule or admit_alert later checks it
  // through the desktop branch of verify.
  fields.signedAt = t.now();
  auto payload = build(fields);
  if (!payload) return makeError(payload.error());
  auto sealed = t.seal.seal(*payload);
  if (!sealed) return makeError(sealed.error());
  return Json{{"deviceId", kDesktopDeviceId}, {"signedAt", fields.signedAt}, {"signature", *sealed}};
}

// A signed document's arguments: its own fields and the signature over them.
std::vector<core::ArgSpec> withSignatureArgs(std::vector<core::ArgSpec> specs) {
  // All three are optional, so an unsigned document gets a refusal from the admission rather than
  // being rejected as a malformed call.
  specs.push_back({"deviceId", ArgType::String, false});
  specs.push_back({"signedAt", ArgType::Number, false});
  specs.push_back({"signature", ArgType::String, false});
  return specs;
}

const std::vector<core::ArgSpec>& scheduleArgs(bool withSignature) {
  static const std::vector<core::ArgSpec> kBase = {{"projectId", ArgType::String, true},
                                                   {"scheduleId", ArgType::String, true},
                                                   {"message", ArgType::String, true},
                                                   {"scheduledAt", ArgType::Number, true},
                                                   {"permissionMode", ArgType::String, false}};
  // Built once from kBase on the first call; the returned reference stays valid for the rest of
  // the program.
  static const std::vector<core::ArgSpec> kSigned = withSignatureArgs(kBase);
  // The seal commands take the fields alone, because they produce the signature rather than check
  // it.
  return withSignature ? kSigned : kBase;
}

const std::vector<core::ArgSpec>& alertArgs(bool withSignature) {
  static const std::vector<core::ArgSpec> kBase = {{"alertId", ArgType::String, true},
                                                   {"desktopId", ArgType::String, true},
                                                   {"message", ArgType::String, true},
                                                   {"model", ArgType::String, false}};
  static const std::vector<core::ArgSpec> kSigned = withSignatureArgs(kBase);
  return withSignature ? kSigned : kBase;
}

void registerScheduledCommands(core::CommandTable& table, const std::shared_ptr<Trust>& t) {
  // Each lambda copies t, which keeps the shared Trust alive for as long as the table holds the
  // command.
  table.add({"admit_schedule", scheduleArgs(true), CommandKind::Async, [t](const CallArgs& a) -> Result<Json> {
               auto fields = scheduleFields(a);
               if (!fields) return makeError(fields.error());
               auto admission = t->scheduled.admitSchedule(*fields, signatureArgs(a));
               if (!admission) return makeError(admission.error());
               return admissionJson(*admission);
             }});
  table.add({"admit_alert", alertArgs(true), CommandKind::Async, [t](const CallArgs& a) -> Result<Json> {
               auto fields = alertFields(a);
               if (!fields) return makeError(fields.error());
               auto admission = t->scheduled.admitAlert(*fields, signatureArgs(a));
               if (!admission) return makeError(admission.error());
               return admissionJson(*admission);
             }});
  table.add({"seal_schedule", scheduleArgs(false), CommandKind::Async, [t](const CallArgs& a) -> Result<Json> {
               auto fields = scheduleFields(a);
               if (!fields) return makeError(fields.error());
               return sealWith(*t, *fields, schedulePayload);
             }});
  table.add({"seal_alert", alertArgs(false), CommandKind::Async, [t](const CallArgs& a) -> Result<Json> {
               auto fields = alertFields(a);
               if (!fields) return makeError(fields.error());
               return sealWith(*t, *fields, alertPayload);
             }});
}

// A phone's "allowed" makes the desktop run a tool, so it counts only when a
// device this desktop paired signed it for this request of this project (the
// request id is fresh and answered once, so a copied signature buys nothing).
// With signatures switched off for phones that cannot sign, the owner's
// clients answer as their messages run: unchecked.
Result<Json> admitPermissionAnswer(Trust& t, const CallArgs& a) {
  AnswerFields fields;
  fields.projectId = a.string("projectId");
  fields.requestId = a.string("requestId");
  fields.status = a.string("status");
  // An absent flag is signed as false.
  fields.allowToolForRun = a.optBool("allowToolForRun").value_or(false);
  if (!isDocumentId(fields.projectId) || !isDocumentId(fields.requestId))
    return makeError("Invalid permission request");
  if (fields.status != "allowed" && fields.status != "denied")
    return makeError("Invalid answer status: " + fields.status);
  auto state = t.store.load();
  if (!state) return makeError(state.error());
  // The ids and status are validated above, so even an unchecked answer must name a well-formed
  // request.
  if (!state->requireSignatures) return Json{{"act", true}, {"reason", "unsigned-allowed"}};
  const auto deviceId = a.optString("deviceId");
  const auto signedAt = millisArg(a, "signedAt");
  const auto signatureText = a.optString("signature");
  if (!deviceId || !signedAt || !signatureText) return Json{{"act", false}, {"reason", "not-signed"}};
  const PairedDevice* device = state->deviceByKeyId(*deviceId);
  if (device == nullptr) return Json{{"act", false}, {"reason", "unknown-device"}};
  fields.signedAt = *signedAt;
  auto payload = answerPayload(fields);
  const auto spki = decodeBase64(device->publicKey);
  const auto signature = decodeBase64(*signatureText);
  if (!payload || !spki || !signature || !verifySignature(*spki, *payload, *signature)) {
    return Json{{"act", false}, {"reason", "bad-signature"}, {"deviceName", device->name}};
  }
  return Json{{"act", true}, {"reason", "signed"}, {"deviceName", device->name}};
}

}  // namespace

void registerCommands(core::CommandTable& table, const Services& services) {
  // One bundle for this table, shared by every command below that reads or writes stored state.
  auto t = std::make_shared<Trust>(services);
  table.add({"pair_device",
             {{"name", ArgType::String, true},
              {"publicKey", ArgType::String, true},
              {"os", ArgType::String, false},
              {"id", ArgType::String, false}},
             CommandKind::Async,
             [t](const CallArgs& a) { return pairDevice(*t, a); }});
  // Needs no stored state. It shows the key id and fingerprint a key would get if paired, so both
  // screens can be compared before pairing.
  table.add({"describe_device_key",
             {{"publicKey", ArgType::String, true}},
             CommandKind::Async,
             [](const CallArgs& a) -> Result<Json> {
               auto spki = parsePublicKey(a.string("publicKey"));
               if (!spki) return makeError(spki.error());
               return Json{{"keyId", keyIdOf(*spki)}, {"fingerprint", fingerprintOf(*spki)}};
             }});
  table.add({"list_paired_devices", {}, CommandKind::Async, [t](const CallArgs&) -> Result<Json> {
               auto state = t->store.load();
               if (!state) return makeError(state.error());
               Json list = Json::array();
               for (const auto& d : state->devices) list.push_back(deviceJson(d));
               return list;
             }});
  table.add({"remove_paired_device",
             {{"id", ArgType::String, true}},
             CommandKind::Async,
             [t](const CallArgs& a) -> Result<Json> {
               const std::string id = a.string("id");
               bool removed = false;
               auto saved = t->store.modify([&](TrustState& state) -> Status {
                 removed = std::erase_if(state.devices,
                                         [&](const PairedDevice& d) { return d.id == id || d.keyId == id; }) > 0;
                 return okStatus();
               });
               if (!saved) return makeError(saved.error());
               return Json(removed);
             }});
  table.add({"admit_device_message",
             {{"projectId", ArgType::String, true},
              {"messageId", ArgType::String, true},
              {"text", ArgType::String, false},
              {"attachmentPath", ArgType::String, false},
              {"serverTime", ArgType::Number, true},
              {"deviceId", ArgType::String, false},
              {"signedAt", ArgType::Number, false},
              {"signature", ArgType::String, false}},
             CommandKind::Async,
             [t](const CallArgs& a) { return admitMessage(*t, a); }});
  table.add({"get_signature_requirement", {}, CommandKind::Async, [t](const CallArgs&) -> Result<Json> {
               auto state = t->store.load();
               if (!state) return makeError(state.error());
               return Json{{"required", state->requireSignatures}};
             }});
  table.add({"set_signature_requirement",
             {{"required", ArgType::Boolean, true}},
             CommandKind::Async,
             [t](const CallArgs& a) -> Result<Json> {
               const bool required = a.boolean("required");
               auto saved = t->store.modify([&](TrustState& state) -> Status {
                 // Switching signatures off lets unsigned phone messages and permission answers
                 // through. Schedules, alerts and project requests are verified regardless.
                 state.requireSignatures = required;
                 return okStatus();
               });
               if (!saved) return makeError(saved.error());
               return Json{{"required", required}};
             }});
  table.add({"adopt_project",
             {{"projectId", ArgType::String, true}, {"path", ArgType::String, true}},
             CommandKind::Async,
             [t](const CallArgs& a) -> Result<Json> {
               const std::string projectId = a.string("projectId");
               const std::string path = a.string("path");
               // Adoption made at the desktop needs no signature, and a project already adopted is
               // not added twice.
               if (!isDocumentId(projectId) || path.empty()) return makeError("Invalid project");
               auto saved = t->store.modify([&](TrustState& state) -> Status {
                 if (!state.isAdopted(projectId, path)) state.projects.push_back({projectId, path});
                 return okStatus();
               });
               if (!saved) return makeError(saved.error());
               return Json(nullptr);
             }});
  table.add({"is_project_adopted",
             {{"projectId", ArgType::String, true}, {"path", ArgType::String, true}},
             CommandKind::Async,
             [t](const CallArgs& a) -> Result<Json> {
               auto state = t->store.load();
               if (!state) return makeError(state.error());
               return Json(state->isAdopted(a.string("projectId"), a.string("path")));
             }});
  // Every argument is required here, because the command only accepts signed requests.
  table.add({"admit_project_request",
             {{"projectId", ArgType::String, true},
              {"path", ArgType::String, true},
              {"serverTime", ArgType::Number, true},
              {"deviceId", ArgType::String, true},
              {"signedAt", ArgType::Number, true},
              {"signature", ArgType::String, true}},
             CommandKind::Async,
             [t](const CallArgs& a) { return admitProjectRequest(*t, a); }});
  registerScheduledCommands(table, t);
  table.add({"admit_permission_answer",
             {{"projectId", ArgType::String, true},
              {"requestId", ArgType::String, true},
              {"status", ArgType::String, true},
              {"allowToolForRun", ArgType::Boolean, false},
              {"deviceId", ArgType::String, false},
              {"signedAt", ArgType::Number, false},
              {"signature", ArgType::String, false}},
             CommandKind::Async,
             [t](const CallArgs& a) { return admitPermissionAnswer(*t, a); }});
}

}  // namespace vexlo::trust
