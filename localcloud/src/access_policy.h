#pragma once
// Who may read and write what. The same rules ship as firestore.rules and
// storage.rules for a real Firebase project; policy_cases.json drives both.

#include <functional>
#include <string>

#include "document.h"
#include "query_matcher.h"

namespace vexlo::localcloud {

// Returns the document at a path as it stands for the decision (nullptr: none).
using DocumentLookup = std::function<const Document*(const std::string& path)>;

enum class StorageOp { Read, Write, Delete };

class AccessPolicy {
 public:
  // uid is empty for a caller without a valid token.
  static bool canRead(const std::string& uid, const std::string& path, const Document* doc,
                      const DocumentLookup& lookup);
  // before/after are the states around the write; lookup sees the state after the whole batch.
  static bool canWrite(const std::string& uid, const std::string& path, const Document* before, const Document* after,
                       const DocumentLookup& lookup);
  // Refuses a query unless every document it could return is readable.
  static bool canQuery(const std::string& uid, const Query& query, const DocumentLookup& lookup);
  static bool canStorage(const std::string& uid, const std::string& objectPath, StorageOp op);
};

}  // namespace vexlo::localcloud
