/*
 * Provides field and query predicates over document states, used to decide whether a write or
 * query is allowed. Fields are stored in typed-value JSON (stringValue, arrayValue, mapValue,
 * integerValue and so on), and every helper tolerates a null document or a malformed field by
 * returning empty, false or nullopt. Change checks take before and after states of one write.
 * onlyChanged limits which fields may differ, and isLeaving, isMarkingRead and
 * admitsOnlyApprovedMembers then check the exact shape of the allowed change. DocumentLookup
 * fetches related documents such as projects, join requests and invites by path, and Query helpers
 * inspect top-level equality constraints.
 */
#include "policy_checks.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <utility>

#include "timestamp.h"

namespace vexlo::localcloud {

namespace {

// Every element of an array field as text; nullopt when the field is absent,
// not an array, or holds anything but text.
std::optional<std::vector<std::string>> textArray(const Document* doc, const std::string& name) {
  // Strict on purpose: a single non-text element makes the whole field unusable, unlike
  // stringArray, which skips such elements.
  if (!doc) return std::nullopt;
  auto it = doc->fields.find(name);
  if (it == doc->fields.end() || !it->is_object() || !it->contains("arrayValue")) return std::nullopt;
  std::vector<std::string> out;
  const Json& array = (*it)["arrayValue"];
  if (!array.is_object()) return std::nullopt;
  for (const Json& v : array.value("values", Json::array())) {
    if (!v.is_object() || !v.contains("stringValue") || !v["stringValue"].is_string()) return std::nullopt;
    out.push_back(v["stringValue"].get<std::string>());
  }
  return out;
}

// The text elements of an array field, as `x in list` sees them.
std::vector<std::string> stringArray(const Document* doc, const std::string& name) {
  std::vector<std::string> out;
  if (!doc) return out;
  auto it = doc->fields.find(name);
  if (it == doc->fields.end() || !it->is_object() || !it->contains("arrayValue")) return out;
  const Json& array = (*it)["arrayValue"];
  if (!array.is_object()) return out;
  // Non-text elements are skipped, so a members list mixing text and numbers still matches its
  // text entries.
  for (const Json& v : array.value("values", Json::array())) {
    if (v.is_object() && v.contains("stringValue") && v["stringValue"].is_string()) {
      out.push_back(v["stringValue"].get<std::string>());
    }
  }
  return out;
}

bool contains(const std::vector<std::string>& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// No field other than those named differs between the two states.
bool onlyChanged(const Document* before, const Document* after, const std::vector<std::string>& allowed) {
  const Json empty = Json::object();
  const Json& a = before ? before->fields : empty;
  const Json& b = after ? after->fields : empty;
  // Walks the keys of both states, so an added field, a removed field and a changed value all
  // count. For example, with allowed {readBy}, adding a title field returns false.
  for (const auto* side : {&a, &b}) {
    for (auto it = side->begin(); it != side->end(); ++it) {
      if (contains(allowed, it.key())) continue;
      auto ia = a.find(it.key());
      auto ib = b.find(it.key());
      if (ia == a.end() || ib == b.end() || *ia != *ib) return false;
    }
  }
  return true;
}

bool hasField(const Document* doc, const std::string& name) { return doc && doc->fields.contains(name); }

// The memberNames map's entries; an absent field is an empty map.
std::optional<Json> memberNames(const Document* doc) {
  // A missing memberNames counts as an empty map, but a present field of another type yields
  // nullopt, which callers treat as a refusal.
  if (!hasField(doc, "memberNames")) return Json::object();
  const Json& v = doc->fields["memberNames"];
  if (!v.is_object() || !v.contains("mapValue") || !v["mapValue"].is_object()) return std::nullopt;
  return v["mapValue"].value("fields", Json::object());
}

bool isString(const Json& v, const std::string& expected) {
  return v.is_object() && v.contains("stringValue") && v["stringValue"] == expected;
}

// An array field's elements as stored, as `doc.get(name, [])` reads them:
// empty when absent, nullopt when present but not a list.
std::optional<std::vector<Json>> arrayValues(const Document* doc, const std::string& name) {
  // Elements are compared as whole typed values, so {stringValue: "u1"} and {integerValue: 1} stay
  // distinct.
  if (!hasField(doc, name)) return std::vector<Json>{};
  const Json& v = doc->fields[name];
  if (!v.is_object() || !v.contains("arrayValue") || !v["arrayValue"].is_object()) return std::nullopt;
  const Json& values = v["arrayValue"].value("values", Json::array());
  if (!values.is_array()) return std::nullopt;
  return std::vector<Json>(values.begin(), values.end());
}

bool containsValue(const std::vector<Json>& list, const Json& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// A document id from a field: one non-empty path segment.
std::string idField(const Document* doc, const std::string& name) {
  std::string id = stringField(doc, name);
  // An empty field stays empty, and callers treat that as no id.
  return id.find('/') == std::string::npos ? id : std::string();
}

// A team admits members up to its maxMembers (an integer), or 20 when it names none; anything else
// there admits nobody.
bool withinMemberLimit(const Document* project, std::size_t members) {
  constexpr std::int64_t kDefaultLimit = 20;
  const Json limit = fieldOr(project, "maxMembers");
  // Without a maxMembers field, a team holds up to 20 members.
  if (limit.is_null()) return std::cmp_less_equal(members, kDefaultLimit);
  if (!limit.is_object() || !limit.contains("integerValue")) return false;
  const Json& value = limit["integerValue"];
  std::int64_t max = 0;
  if (value.is_number_integer()) {
    max = value.get<std::int64_t>();
  } else if (value.is_string()) {
    const std::string text = value.get<std::string>();
    // The whole text must be an integer. "25" passes, while "25x", "" and overflowing text refuse
    // everyone.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), max);
    if (error != std::errc() || end != text.data() + text.size()) return false;
  } else {
    return false;
  }
  // cmp_less_equal compares the unsigned count with the signed limit safely, so a negative limit
  // admits no one.
  return std::cmp_less_equal(members, max);
}

}  // namespace

std::string stringField(const Document* doc, const std::string& name) {
  if (!doc) return {};
  auto it = doc->fields.find(name);
  if (it == doc->fields.end() || !it->is_object() || !it->contains("stringValue")) return {};
  const Json& text = (*it)["stringValue"];
  return text.is_string() ? text.get<std::string>() : std::string();
}

// Returns a JSON null when the document or field is absent, which withinMemberLimit reads as no
// limit set.
Json fieldOr(const Document* doc, const std::string& name) {
  if (!doc) return Json();
  auto it = doc->fields.find(name);
  return it == doc->fields.end() ? Json() : *it;
}

bool isOwner(const std::string& uid, const Document* project) {
  // An empty uid never matches, so a document with an empty userId cannot be claimed by an
  // unauthenticated caller.
  return project && !uid.empty() && stringField(project, "userId") == uid;
}

bool isMember(const std::string& uid, const Document* project) {
  return project && !uid.empty() && contains(stringArray(project, "members"), uid);
}

std::string projectPath(const std::string& projectId) { return "projects/" + projectId; }

bool ownsProjectId(const std::string& uid, const std::string& projectId, const DocumentLookup& lookup) {
  // A projectId containing '/' is refused, so the lookup path stays a single projects/<id>
  // document.
  return !projectId.empty() && projectId.find('/') == std::string::npos && isOwner(uid, lookup(projectPath(projectId)));
}

bool ownsProjectOf(const std::string& uid, const Document* doc, const DocumentLookup& lookup) {
  return ownsProjectId(uid, stringField(doc, "projectId"), lookup);
}

bool isLeaving(const std::string& uid, const Document* before, const Document* after) {
  // Only members and memberNames may change. After must be before's list with every copy of uid
  // removed, in the same order, and memberNames must lose exactly uid's entry. For example,
  // [a,b,c] with uid b must become [a,c].
  if (!onlyChanged(before, after, {"members", "memberNames"})) return false;
  const auto membersBefore = textArray(before, "members");
  // Removing the members field entirely counts as an empty list, which passes only when uid was
  // the sole member.
  const auto membersAfter = hasField(after, "members") ? textArray(after, "members") : std::vector<std::string>{};
  if (!membersBefore || !membersAfter || !contains(*membersBefore, uid)) return false;
  std::vector<std::string> expected;
  for (const auto& m : *membersBefore) {
    if (m != uid) expected.push_back(m);
  }
  if (*membersAfter != expected) return false;
  auto namesBefore = memberNames(before);
  auto namesAfter = memberNames(after);
  if (!namesBefore || !namesAfter || namesAfter->contains(uid)) return false;
  namesBefore->erase(uid);
  return *namesAfter == *namesBefore;
}

bool isMarkingRead(const std::string& uid, const Document* before, const Document* after) {
  if (!onlyChanged(before, after, {"readBy"})) return false;
  // Compares as sets: after must hold exactly before's readers plus uid, in any order and with
  // duplicates ignored. For example, [x] with uid y may become [y,x] or [x,y,y].
  auto readBefore = hasField(before, "readBy") ? textArray(before, "readBy") : std::vector<std::string>{};
  auto readAfter = textArray(after, "readBy");
  if (!readBefore || !readAfter) return false;
  if (!contains(*readBefore, uid)) readBefore->push_back(uid);
  std::sort(readBefore->begin(), readBefore->end());
  readBefore->erase(std::unique(readBefore->begin(), readBefore->end()), readBefore->end());
  std::sort(readAfter->begin(), readAfter->end());
  readAfter->erase(std::unique(readAfter->begin(), readAfter->end()), readAfter->end());
  return *readBefore == *readAfter;
}

bool senderIsCaller(const std::string& uid, const Document* after) {
  // Passes when there is no after state or no senderUid field; only a sender that is set must
  // equal the caller.
  if (!after || !after->fields.contains("senderUid")) return true;
  return stringField(after, "senderUid") == uid;
}

bool changesOnly(const Document* before, const Document* after, const std::vector<std::string>& fields) {
  return onlyChanged(before, after, fields);
}

// Only the stored boolean true counts; a missing field, false, or the text "true" do not.
bool isTrue(const Document* doc, const std::string& name) { return fieldOr(doc, name) == Json{{"booleanValue", true}}; }

bool stampedAt(const Document* doc, const std::string& name, std::int64_t requestMicros) {
  const Json value = fieldOr(doc, name);
  if (!value.is_object() || !value.contains("timestampValue") || !value["timestampValue"].is_string()) return false;
  const auto stamp = parseTimestamp(value["timestampValue"].get<std::string>());
  // The timestamp must equal the request time exactly after parsing, so only server-time values
  // written by the same request match.
  return stamp && *stamp == fromMicros(requestMicros);
}

bool admitsOnlyApprovedMembers(const std::string& owner, const std::string& projectId, const Document* before,
                               const Document* after, const DocumentLookup& lookup) {
  auto known = arrayValues(before, "members");
  const auto next = arrayValues(after, "members");
  if (!known || !next) return false;
  // The owner counts as already known, so adding the owner to members needs no approval.
  known->push_back(Json{{"stringValue", owner}});
  std::vector<Json> added;
  for (const Json& v : *next) {
    // Distinct new values only, so duplicating an existing member adds nothing.
    if (!containsValue(*known, v) && !containsValue(added, v)) added.push_back(v);
  }
  if (added.empty()) return true;
  const std::string requestId = idField(after, "joinRequestId");
  // Adding anyone requires a joinRequestId that is a single path segment and teamMode set to true
  // in the new state.
  if (requestId.empty() || !isTrue(after, "teamMode")) return false;
  const Document* request = lookup("teamJoinRequests/" + requestId);
  // The request must be for this project, be approved, and name the one added member. The limit is
  // checked against the full new list length, duplicates included.
  return request && stringField(request, "projectId") == projectId && stringField(request, "status") == "approved" &&
         added.size() == 1 && isString(added.front(), stringField(request, "requesterUid")) &&
         withinMemberLimit(after, next->size());
}

bool holdsInvite(const Document* request, const DocumentLookup& lookup) {
  const std::string code = idField(request, "inviteCode");
  const std::string projectId = stringField(request, "projectId");
  if (code.empty() || projectId.empty()) return false;
  // A missing invite gives an empty projectId, which cannot match the non-empty one checked above.
  return stringField(lookup("teamInvites/" + code), "projectId") == projectId;
}

bool hasConstraint(const Query& q, const std::string& field, FilterOp op, const std::string& value) {
  for (const auto& c : q.topLevelConstraints()) {
    // Only top-level constraints are considered, and the value must be exactly this text.
    if (c.field == field && c.op == op && isString(c.value, value)) return true;
  }
  return false;
}

std::vector<std::string> requiredTexts(const Query& q, const std::string& field) {
  std::vector<std::string> out;
  for (const auto& c : q.topLevelConstraints()) {
    // Collects every text equality on the field, so a query with two different equalities on one
    // field returns both.
    if (c.field == field && c.op == FilterOp::Equal && c.value.is_object() && c.value.contains("stringValue") &&
        c.value["stringValue"].is_string()) {
      out.push_back(c.value["stringValue"].get<std::string>());
    }
  }
  return out;
}

}  // namespace vexlo::localcloud
