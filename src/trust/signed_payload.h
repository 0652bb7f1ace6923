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

}  // namespace vexlo::trust
