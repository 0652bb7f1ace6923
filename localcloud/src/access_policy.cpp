#include "access_policy.h"

#include <algorithm>
#include <vector>

#include "value_order.h"

namespace vexlo::localcloud {

namespace {

std::vector<std::string> segments(const std::string& path) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = path.find('/', start);
    out.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  if (out.size() == 1 && out[0].empty()) out.clear();
  return out;
}

std::string stringField(const Document* doc, const std::string& name) {
  if (!doc) return {};
  auto it = doc->fields.find(name);
  if (it == doc->fields.end() || !it->is_object() || !it->contains("stringValue")) return {};
  return (*it)["stringValue"].get<std::string>();
}

std::vector<std::string> stringArray(const Document* doc, const std::string& name) {
  std::vector<std::string> out;
  if (!doc) return out;
  auto it = doc->fields.find(name);
  if (it == doc->fields.end() || !it->is_object() || !it->contains("arrayValue")) return out;
  for (const Json& v : (*it)["arrayValue"].value("values", Json::array())) {
    if (v.is_object() && v.contains("stringValue")) out.push_back(v["stringValue"].get<std::string>());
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

// A member leaving: their uid gone from members and their name gone from memberNames, nothing else.
bool isLeaving(const std::string& uid, const Document* before, const Document* after) {
  if (!onlyChanged(before, after, {"members", "memberNames"})) return false;
  const auto membersBefore = stringArray(before, "members");
  if (!contains(membersBefore, uid)) return false;
  std::vector<std::string> expected;
  for (const auto& m : membersBefore) {
    if (m != uid) expected.push_back(m);
  }
  if (stringArray(after, "members") != expected) return false;
  if (fieldOr(after, "members").is_null() != fieldOr(before, "members").is_null()) return false;
  Json namesBefore = fieldOr(before, "memberNames");
  Json namesAfter = fieldOr(after, "memberNames");
  if (namesBefore.is_object() && namesBefore.contains("mapValue")) {
    Json expectedNames = namesBefore;
    if (expectedNames["mapValue"].contains("fields")) expectedNames["mapValue"]["fields"].erase(uid);
    return namesAfter == expectedNames || (namesAfter.is_object() && namesAfter.contains("mapValue") &&
                                           namesAfter["mapValue"].value("fields", Json::object()) ==
                                               expectedNames["mapValue"].value("fields", Json::object()));
  }
  return namesAfter == namesBefore;
}

// A member marking a message read: only their own uid added to readBy.
bool isMarkingRead(const std::string& uid, const Document* before, const Document* after) {
  if (!onlyChanged(before, after, {"readBy"})) return false;
  auto readBefore = stringArray(before, "readBy");
  auto readAfter = stringArray(after, "readBy");
  if (!contains(readBefore, uid)) readBefore.push_back(uid);
  std::sort(readBefore.begin(), readBefore.end());
  std::sort(readAfter.begin(), readAfter.end());
  return readBefore == readAfter;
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

bool canWriteProjectChild(const std::string& uid, const std::vector<std::string>& segs, const Document* before,
                          const Document* after, const DocumentLookup& lookup) {
  const Document* project = lookup(projectPath(segs[1]));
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

bool hasConstraint(const Query& q, const std::string& field, const std::string& op, const std::string& value) {
  for (const auto& c : q.topLevelConstraints()) {
    if (c.field == field && c.op == op && isString(c.value, value)) return true;
  }
  return false;
}

}  // namespace

bool AccessPolicy::canRead(const std::string& uid, const std::string& path, const Document* doc,
                           const DocumentLookup& lookup) {
  if (uid.empty()) return false;
  const auto segs = segments(path);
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
  const Document* project = lookup(projectPath(segs[1]));
  if (segs.size() == 4 && segs[2] == "memberSettings") return segs[3] == uid || isOwner(uid, project);
  return isOwner(uid, project) || isMember(uid, project);
}

bool AccessPolicy::canWrite(const std::string& uid, const std::string& path, const Document* before,
                            const Document* after, const DocumentLookup& lookup) {
  if (uid.empty()) return false;
  const auto segs = segments(path);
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
  auto segs = segments(query.parentPath());
  segs.push_back(query.collectionId());
  const std::string& top = segs[0];
  if (top == "users") return segs.size() >= 2 && segs[1] == uid;
  if (top == "config" || top == "teamInvites") return segs.size() == 1;
  if (top == "teamJoinRequests") {
    if (segs.size() != 1) return false;
    if (hasConstraint(query, "requesterUid", "EQUAL", uid)) return true;
    for (const auto& c : query.topLevelConstraints()) {
      if (c.field == "projectId" && c.op == "EQUAL" && c.value.is_object() && c.value.contains("stringValue")) {
        const std::string projectId = c.value["stringValue"].get<std::string>();
        if (projectId.find('/') == std::string::npos && isOwner(uid, lookup(projectPath(projectId)))) return true;
      }
    }
    return false;
  }
  if (top != "projects") return false;
  if (segs.size() == 1) {
    return hasConstraint(query, "userId", "EQUAL", uid) || hasConstraint(query, "members", "ARRAY_CONTAINS", uid);
  }
  const Document* project = lookup(projectPath(segs[1]));
  if (segs.size() == 3 && segs[2] == "memberSettings") return isOwner(uid, project);
  return isOwner(uid, project) || isMember(uid, project);
}

bool AccessPolicy::canStorage(const std::string& uid, const std::string& objectPath, StorageOp /*op*/) {
  if (uid.empty()) return false;
  const auto segs = segments(objectPath);
  return segs.size() >= 3 && segs[1] == uid;
}

}  // namespace vexlo::localcloud
