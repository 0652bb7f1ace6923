#include "access_policy.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "document_path.h"
#include "value_order.h"

namespace vexlo::localcloud {

namespace {

std::string stringField(const Document* doc, const std::string& name) {
  if (!doc) return {};
  auto it = doc->fields.find(name);
  if (it == doc->fields.end() || !it->is_object() || !it->contains("stringValue")) return {};
  const Json& text = (*it)["stringValue"];
  return text.is_string() ? text.get<std::string>() : std::string();
}

// Every element of an array field as text; nullopt when the field is absent,
// not an array, or holds anything but text (a policy never guesses past a wrong type).
std::optional<std::vector<std::string>> textArray(const Document* doc, const std::string& name) {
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

bool isOwner(const std::string& uid, const Document* project) {
  return project && !uid.empty() && stringField(project, "userId") == uid;
}

bool isMember(const std::string& uid, const Document* project) {
  return project && !uid.empty() && contains(stringArray(project, "members"), uid);
}

Json fieldOr(const Document* doc, const std::string& name) {
  if (!doc) return Json();
  auto it = doc->fields.find(name);
  return it == doc->fields.end() ? Json() : *it;
}

// Fields of a and b other than those named differ?
bool onlyChanged(const Document* before, const Document* after, const std::vector<std::string>& allowed) {
  const Json empty = Json::object();
  const Json& a = before ? before->fields : empty;
  const Json& b = after ? after->fields : empty;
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
  if (!hasField(doc, "memberNames")) return Json::object();
  const Json& v = doc->fields["memberNames"];
  if (!v.is_object() || !v.contains("mapValue") || !v["mapValue"].is_object()) return std::nullopt;
  return v["mapValue"].value("fields", Json::object());
}

// A member leaving: their uid gone from members and their entry gone from
// memberNames; every other member and every other name exactly as before.
bool isLeaving(const std::string& uid, const Document* before, const Document* after) {
  if (!onlyChanged(before, after, {"members", "memberNames"})) return false;
  const auto membersBefore = textArray(before, "members");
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

// A member marking a message read: only their own uid added to readBy.
bool isMarkingRead(const std::string& uid, const Document* before, const Document* after) {
  if (!onlyChanged(before, after, {"readBy"})) return false;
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
  if (!after || !after->fields.contains("senderUid")) return true;
  return stringField(after, "senderUid") == uid;
}

std::string projectPath(const std::string& projectId) { return "projects/" + projectId; }

bool canWriteProject(const std::string& uid, const Document* before, const Document* after) {
  if (!before) return after && stringField(after, "userId") == uid;  // create
  if (!after) return isOwner(uid, before);                           // delete
  if (isOwner(uid, before)) return stringField(after, "userId") == uid;
  return isLeaving(uid, before, after);
}

bool canWriteMessage(const std::string& uid, const Document* project, const Document* before, const Document* after) {
  const bool owner = isOwner(uid, project);
  if (!before) {
    if (!after || !senderIsCaller(uid, after)) return false;
    if (owner) return true;
    const std::string role = stringField(after, "role");
    return isMember(uid, project) && (role == "user" || role == "system");
  }
  if (!after) return owner;
  if (owner) return senderIsCaller(uid, after) || fieldOr(before, "senderUid") == fieldOr(after, "senderUid");
  return isMember(uid, project) && isMarkingRead(uid, before, after);
}

// messages/{id} and memberSettings/{uid} have no subcollections anyone may use.
bool isClosedBelow(const std::vector<std::string>& segs) {
  return segs.size() > 4 && (segs[2] == "messages" || segs[2] == "memberSettings");
}

bool canWriteProjectChild(const std::string& uid, const std::vector<std::string>& segs, const Document* before,
                          const Document* after, const DocumentLookup& lookup) {
  const Document* project = lookup(projectPath(segs[1]));
  if (isClosedBelow(segs)) return false;
  if (segs.size() == 4 && segs[2] == "messages") return canWriteMessage(uid, project, before, after);
  if (segs.size() == 4 && segs[2] == "memberSettings") {
    if (!after) return segs[3] == uid || isOwner(uid, project);
    return segs[3] == uid && (isMember(uid, project) || isOwner(uid, project));
  }
  return isOwner(uid, project);
}

bool ownsProjectOf(const std::string& uid, const Document* doc, const DocumentLookup& lookup) {
  const std::string projectId = stringField(doc, "projectId");
  return !projectId.empty() && projectId.find('/') == std::string::npos && isOwner(uid, lookup(projectPath(projectId)));
}

bool isString(const Json& v, const std::string& expected) {
  return v.is_object() && v.contains("stringValue") && v["stringValue"] == expected;
}

bool hasConstraint(const Query& q, const std::string& field, FilterOp op, const std::string& value) {
  for (const auto& c : q.topLevelConstraints()) {
    if (c.field == field && c.op == op && isString(c.value, value)) return true;
  }
  return false;
}

}  // namespace

bool AccessPolicy::canRead(const std::string& uid, const std::string& path, const Document* doc,
                           const DocumentLookup& lookup) {
  if (uid.empty()) return false;
  const auto segs = splitPath(path);
  if (segs.size() < 2) return false;
  const std::string& top = segs[0];
  if (top == "users") return segs[1] == uid;
  if (top == "config") return true;
  if (top == "teamInvites") return segs.size() == 2;
  if (top == "teamJoinRequests") {
    return segs.size() == 2 && doc && (stringField(doc, "requesterUid") == uid || ownsProjectOf(uid, doc, lookup));
  }
  if (top != "projects") return false;
  if (segs.size() == 2) return isOwner(uid, doc) || isMember(uid, doc);
  if (isClosedBelow(segs)) return false;
  const Document* project = lookup(projectPath(segs[1]));
  if (segs.size() == 4 && segs[2] == "memberSettings") return segs[3] == uid || isOwner(uid, project);
  return isOwner(uid, project) || isMember(uid, project);
}

bool AccessPolicy::canWrite(const std::string& uid, const std::string& path, const Document* before,
                            const Document* after, const DocumentLookup& lookup) {
  if (uid.empty()) return false;
  const auto segs = splitPath(path);
  if (segs.size() < 2) return false;
  const std::string& top = segs[0];
  if (top == "users") return segs[1] == uid;
  if (top == "projects") {
    return segs.size() == 2 ? canWriteProject(uid, before, after)
                            : canWriteProjectChild(uid, segs, before, after, lookup);
  }
  if (top == "teamInvites" && segs.size() == 2) {
    if (!before) return after && stringField(after, "ownerUid") == uid && ownsProjectOf(uid, after, lookup);
    return !after && ownsProjectOf(uid, before, lookup);
  }
  if (top == "teamJoinRequests" && segs.size() == 2) {
    if (!before) return after && stringField(after, "requesterUid") == uid && stringField(after, "status") == "pending";
    if (!after) return ownsProjectOf(uid, before, lookup);
    return ownsProjectOf(uid, before, lookup) && fieldOr(before, "projectId") == fieldOr(after, "projectId");
  }
  return false;
}

bool AccessPolicy::canQuery(const std::string& uid, const Query& query, const DocumentLookup& lookup) {
  if (uid.empty() || query.allDescendants()) return false;
  auto segs = splitPath(query.parentPath());
  segs.push_back(query.collectionId());
  const std::string& top = segs[0];
  if (top == "users") return segs.size() >= 2 && segs[1] == uid;
  // An invite is fetched by its code; the codes are never listed.
  if (top == "teamInvites") return false;
  if (top == "config") return segs.size() == 1;
  if (top == "teamJoinRequests") {
    if (segs.size() != 1) return false;
    if (hasConstraint(query, "requesterUid", FilterOp::Equal, uid)) return true;
    for (const auto& c : query.topLevelConstraints()) {
      if (c.field == "projectId" && c.op == FilterOp::Equal && c.value.contains("stringValue")) {
        const std::string projectId = c.value["stringValue"].get<std::string>();
        if (projectId.find('/') == std::string::npos && isOwner(uid, lookup(projectPath(projectId)))) return true;
      }
    }
    return false;
  }
  if (top != "projects") return false;
  if (segs.size() == 1) {
    return hasConstraint(query, "userId", FilterOp::Equal, uid) ||
           hasConstraint(query, "members", FilterOp::ArrayContains, uid);
  }
  const Document* project = lookup(projectPath(segs[1]));
  if (segs.size() > 3 && (segs[2] == "messages" || segs[2] == "memberSettings")) return false;
  if (segs.size() == 3 && segs[2] == "memberSettings") return isOwner(uid, project);
  return isOwner(uid, project) || isMember(uid, project);
}

bool AccessPolicy::canStorage(const std::string& uid, const std::string& objectPath, StorageOp /*op*/) {
  if (uid.empty()) return false;
  const auto segs = splitPath(objectPath);
  return segs.size() >= 3 && segs[1] == uid;
}

}  // namespace vexlo::localcloud
