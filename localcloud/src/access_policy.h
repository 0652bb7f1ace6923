#pragma once
// Who may read and write what: one table per service, a row per match block of
// firestore.rules / storage.rules, each allow holding its condition in the
// rules language beside the same condition in code. The local cloud evaluates
// the code; the rules files for a real Firebase project are written from the
// same rows (rules_writer.h), so a new collection is one row in one place.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "document.h"
#include "policy_checks.h"
#include "query_matcher.h"
#include "rule_pattern.h"

namespace vexlo::localcloud {

// What an allow sees, as the rules language names it.
struct RuleRequest {
  const std::string& uid;        // request.auth.uid; empty without a valid token
  const PathBindings& vars;      // the match pattern's wildcards
  const Document* resource;      // the stored document (get, update, delete)
  const Document* incoming;      // request.resource: the document as the write leaves it
  const Query* query;            // list: what every returned document satisfies
  const DocumentLookup& lookup;  // get()/getAfter(): writes see the state after the whole batch
  std::int64_t requestMicros;    // request.time: the commit's time, which server timestamps take
  const std::string& var(std::string_view name) const;
};

using RuleCheck = bool (*)(const RuleRequest&);

struct Allow {
  std::string_view rule;  // the condition in the rules language; empty: not granted here
  RuleCheck check = nullptr;
};

struct MatchBlock {
  std::string_view pattern;  // from the service's root: "projects/{projectId}/messages/{messageId}"
  std::string_view note;     // the comment above the block in the rules file
  Allow get, list, create, update, remove;
};

struct RulesService {
  std::string_view head;  // the file up to the first match block
  std::string_view tail;  // what closes it
  int indent;             // of the top-level match blocks
  std::span<const MatchBlock> blocks;
};

const RulesService& firestoreRules();
const RulesService& storageRules();

enum class StorageOp { Read, List, Write, Delete };

class AccessPolicy {
 public:
  // A request is granted when any block matching its path allows it, as in
  // the rules language.
  static bool canRead(const std::string& uid, const std::string& path, const Document* doc,
                      const DocumentLookup& lookup);
  // before/after are the states around the write; lookup sees the state after the whole batch;
  // requestMicros is the commit's time, the value its server timestamps take.
  static bool canWrite(const std::string& uid, const std::string& path, const Document* before, const Document* after,
                       const DocumentLookup& lookup, std::int64_t requestMicros);
  // Refuses a query unless every document it could return is readable.
  static bool canQuery(const std::string& uid, const Query& query, const DocumentLookup& lookup);
  // A write must be allowed whether or not the object exists yet; List names the folder listed.
  // lookup reads the documents the rules consult (firestore.get in storage.rules), never writes.
  static bool canStorage(const std::string& uid, const std::string& objectPath, StorageOp op,
                         const DocumentLookup& lookup);
};

}  // namespace vexlo::localcloud
