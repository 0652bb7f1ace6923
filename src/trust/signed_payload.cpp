/*
 * Builds each signed payload as a compact JSON array: its tag first, then the fields in a fixed
 * order. Changing the order, adding a field or altering a tag changes the bytes and breaks every
 * signature phones have already made. For example, messagePayload with projectId "p", messageId
 * "m", text "hi", no attachment and signedAt 5 gives ["vexlo-message-v1","p","m","hi","",5].
 */
#include "trust/signed_payload.h"

#include "base/json.h"

namespace vexlo::trust {

namespace {

// nlohmann's compact dump escapes exactly what JSON.stringify escapes (with
// lower-case \u00xx) and refuses invalid UTF-8 by throwing.
Result<std::string> compact(const Json& array) {
  try {
    return array.dump();
  } catch (const Json::exception&) {
    return makeError("the signed fields are not valid UTF-8");
  }
}

}  // namespace

Result<std::string> messagePayload(const MessageFields& fields) {
  return compact(Json::array(
      {kMessageTag, fields.projectId, fields.messageId, fields.text, fields.attachmentPath, fields.signedAt}));
}

Result<std::string> projectPayload(const ProjectFields& fields) {
  return compact(Json::array({kProjectTag, fields.projectId, fields.path, fields.signedAt}));
}

Result<std::string> schedulePayload(const ScheduleFields& fields) {
  return compact(Json::array({kScheduleTag, fields.projectId, fields.scheduleId, fields.message, fields.scheduledAt,
                              fields.permissionMode, fields.signedAt}));
}

Result<std::string> alertPayload(const AlertFields& fields) {
  return compact(
      Json::array({kAlertTag, fields.alertId, fields.desktopId, fields.message, fields.model, fields.signedAt}));
}

Result<std::string> answerPayload(const AnswerFields& fields) {
  return compact(Json::array(
      {kAnswerTag, fields.projectId, fields.requestId, fields.status, fields.allowToolForRun, fields.signedAt}));
}

}  // namespace vexlo::trust
