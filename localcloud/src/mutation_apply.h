#pragma once
// Applies one Firestore Write (update with mask, delete, verify, transforms,
// preconditions) to the current state of its document.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "base/json.h"
#include "document.h"
#include "rpc_error.h"

namespace vexlo::localcloud {

struct WriteOutcome {
  std::optional<Document> after;  // nullopt: the document does not exist afterwards
  Json transformResults = Json::array();
  bool touched = true;  // false for verify: nothing is stored
};

// path is the relative document path the write names; commitMicros stamps
// updateTime, createTime of new documents and server-time transforms.
std::variant<WriteOutcome, RpcError> applyWrite(const Json& write, const std::string& path,
                                                const std::optional<Document>& before, std::int64_t commitMicros);

}  // namespace vexlo::localcloud
