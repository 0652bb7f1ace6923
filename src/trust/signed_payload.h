#pragma once
// The bytes a phone signs. Each is a JSON array serialised without spaces
// and written as UTF-8, opened by a tag that names the kind and version, so
// a signature for one kind never verifies as another and no two field lists
// share an encoding. Strings are escaped as JavaScript's JSON.stringify does
// (only '"', '\' and U+0000..U+001F; everything else as is); times are
// integer milliseconds since 1970. docs/device-signing.md is the reference
// for other phone apps and scripts.

#include <cstdint>
#include <string>

#include "base/result.h"

namespace vexlo::trust {

inline constexpr const char* kMessageTag = "vexlo-message-v1";
inline constexpr const char* kProjectTag = "vexlo-project-v1";
inline constexpr const char* kScheduleTag = "vexlo-schedule-v1";
inline constexpr const char* kAlertTag = "vexlo-alert-v1";
inline constexpr const char* kAnswerTag = "vexlo-answer-v1";

struct MessageFields {
  std::string projectId;
  std::string messageId;
  std::string text;            // empty when the message has none
  std::string attachmentPath;  // the message's storagePath; empty without an attachment
  std::int64_t signedAt = 0;
};

// ["vexlo-message-v1",projectId,messageId,text,attachmentPath,signedAt]
// An error when a text is not valid UTF-8 (no phone could have signed it).
Result<std::string> messagePayload(const MessageFields& fields);

struct ProjectFields {
  std::string projectId;
  std::string path;
  std::int64_t signedAt = 0;
};

// ["vexlo-project-v1",projectId,path,signedAt]
Result<std::string> projectPayload(const ProjectFields& fields);

// What a scheduled prompt makes the desktop do, and when.
struct ScheduleFields {
  std::string projectId;
  std::string scheduleId;
  std::string message;
  std::int64_t scheduledAt = 0;
  std::string permissionMode;  // empty: read-only
  std::int64_t signedAt = 0;
};

// ["vexlo-schedule-v1",projectId,scheduleId,message,scheduledAt,permissionMode,signedAt]
Result<std::string> schedulePayload(const ScheduleFields& fields);

// What an alert asks, of which desktop, with which model. Its times are not
// signed: changing them only moves when the same confined question is asked.
struct AlertFields {
  std::string alertId;
  std::string desktopId;
  std::string message;
  std::string model;  // empty: the default
  std::int64_t signedAt = 0;
};

// ["vexlo-alert-v1",alertId,desktopId,message,model,signedAt]
Result<std::string> alertPayload(const AlertFields& fields);

// A phone's answer to a run's permission request.
struct AnswerFields {
  std::string projectId;
  std::string requestId;
  std::string status;  // "allowed" or "denied", as the request document holds it
  bool allowToolForRun = false;
  std::int64_t signedAt = 0;
};

// ["vexlo-answer-v1",projectId,requestId,status,allowToolForRun,signedAt]
Result<std::string> answerPayload(const AnswerFields& fields);

}  // namespace vexlo::trust
