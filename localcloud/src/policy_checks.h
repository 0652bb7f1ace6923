#pragma once
// The conditions the access policy's rows are made of, in code: each reads a
// document's fields by type and never guesses past a wrong one. Their
// counterparts in the rules language are the functions at the top of
// firestore.rules and the expressions beside them in access_policy.cpp.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "document.h"
#include "query_matcher.h"

namespace vexlo::localcloud {

// Returns the document at a path as it stands for the decision (nullptr: none).
using DocumentLookup = std::function<const Document*(const std::string& path)>;

// A text field; empty when absent or of another type.
std::string stringField(const Document* doc, const std::string& name);
// The field's stored value; null when the document or field is absent.
Json fieldOr(const Document* doc, const std::string& name);

// uid is the project's userId / one of its members.
bool isOwner(const std::string& uid, const Document* project);
bool isMember(const std::string& uid, const Document* project);
// The project with this id (one path segment) exists and uid owns it.
bool ownsProjectId(const std::string& uid, const std::string& projectId, const DocumentLookup& lookup);
// The same for the project named by the document's projectId field.
bool ownsProjectOf(const std::string& uid, const Document* doc, const DocumentLookup& lookup);
std::string projectPath(const std::string& projectId);

// A member leaving a project: their uid gone from members and their entry
// gone from memberNames; every other member, name and field exactly as before.
bool isLeaving(const std::string& uid, const Document* before, const Document* after);
// A member marking a message read: only their own uid added to readBy.
bool isMarkingRead(const std::string& uid, const Document* before, const Document* after);
// The document names no sender, or names the caller.
bool senderIsCaller(const std::string& uid, const Document* after);

// No field other than those named differs between the two states.
bool changesOnly(const Document* before, const Document* after, const std::vector<std::string>& fields);
// The field holds the boolean true.
bool isTrue(const Document* doc, const std::string& name);
// The field is a timestamp equal to the request's time (microseconds): a
// server timestamp written by this very request.
bool stampedAt(const Document* doc, const std::string& name, std::int64_t requestMicros);

// The members a write adds to a project (other than its owner): each must be
// the requester of the approved join request for this project that the write
// names in `joinRequestId`, and the project must be a team project. nullopt
// members (a field that is not a list of texts) count as a refusal.
bool admitsOnlyApprovedMembers(const std::string& owner, const std::string& projectId, const Document* before,
                               const Document* after, const DocumentLookup& lookup);
// A join request names the invite of the project it asks for in `inviteCode`.
bool holdsInvite(const Document* request, const DocumentLookup& lookup);

// The query holds `field op value` (a text value) at its top level, so every
// document it returns satisfies it.
bool hasConstraint(const Query& q, const std::string& field, FilterOp op, const std::string& value);
// The text values the query requires `field` to equal at its top level.
std::vector<std::string> requiredTexts(const Query& q, const std::string& field);

}  // namespace vexlo::localcloud
