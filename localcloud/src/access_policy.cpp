/*
 * Keeps the access rules as a table of match blocks. Each allow pairs the rule text printed for a
 * real Firebase project with a C++ predicate that the local cloud runs. firestoreRules and
 * storageRules each wrap a head, a block list and a tail in a RulesService. The AccessPolicy
 * methods split a path into segments and choose an Op. granted then tries every block whose
 * pattern matches and whose allow has a check, and grants on the first predicate that holds. The
 * predicates read the stored and incoming documents in typed-value form, such as stringValue or
 * mapValue, and can fetch other documents through the request's lookup.
 */
#include "access_policy.h"

#include <algorithm>
#include <initializer_list>
#include <optional>

#include "document_path.h"

namespace vexlo::localcloud {

namespace {

// ---- Conditions shared by several allows (the rules file's functions) ----

bool signedIn(const RuleRequest& r) { return !r.uid.empty(); }
// Fetches the project named by the path's projectId through the lookup. ownsProject and inProject
// each call this, so checking both fetches it twice.
const Document* project(const RuleRequest& r) { return r.lookup(projectPath(r.var("projectId"))); }
bool ownsProject(const RuleRequest& r) { return isOwner(r.uid, project(r)); }
bool inProject(const RuleRequest& r) { return isMember(r.uid, project(r)); }
// Signed in, and the caller's uid equals the userId path segment.
bool ownTree(const RuleRequest& r) { return signedIn(r) && r.uid == r.var("userId"); }
// An allow that always refuses. Its effect equals leaving the allow without a check, since granted
// skips those.
bool never(const RuleRequest& /*r*/) { return false; }
bool teamProject(const RuleRequest& r) { return isTrue(project(r), "teamMode"); }
// members absent, or only the caller.
bool onlyOwnerListed(const RuleRequest& r) {
  // fieldOr gives null when the field is absent, which passes.
  const Json members = fieldOr(r.incoming, "members");
  // Compares the whole members value. For example, [caller] passes, but [caller, other] and []
  // fail, which matches get('members', [uid()]) == [uid()].
  return members.is_null() || members == Json{{"arrayValue", {{"values", Json::array({{{"stringValue", r.uid}}})}}}};
}
// teamOwnerUid absent, or the caller.
bool ownerLeadsTeam(const RuleRequest& r) {
  return fieldOr(r.incoming, "teamOwnerUid").is_null() || stringField(r.incoming, "teamOwnerUid") == r.uid;
}
// messages, memberSettings and permissionRequests have match blocks of their own, and nothing below them is open.
bool underOwnBlock(const RuleRequest& r) {
  // granted grants on any matching block, so a wildcard project block that matched these three
  // collections would widen their stricter rules. This test is what keeps that from happening.
  return r.var("collection") == "messages" || r.var("collection") == "memberSettings" ||
         r.var("collection") == "permissionRequests";
}

// What a member (not the owner) may add to a team's conversation: chat as themselves, or the line
// saying they left. A team command from a member is refused here and ignored by the owner's desktop.
bool isMemberLine(const RuleRequest& r) {
  // senderUid must be a stringValue equal to the caller. An absent senderUid comes back null and
  // fails.
  if (fieldOr(r.incoming, "senderUid") != Json{{"stringValue", r.uid}}) return false;
  const std::string role = stringField(r.incoming, "role");
  // An absent source passes, like get('source', '') in the rule text.
  if (role == "user") return fieldOr(r.incoming, "source") != Json{{"stringValue", "team_command"}};
  return role == "system" && stringField(r.incoming, "teamEvent") == "left";
}

// A permission request takes one answer, or one closing, while it is pending; the answer names the
// caller as the one who gave it, and nothing but the answer's fields changes.
bool settlesPendingRequest(const RuleRequest& r) {
  // Only a stored request that is still pending can be settled. Creating one, or answering it
  // twice, refuses here.
  if (!r.resource || !r.incoming || stringField(r.resource, "status") != "pending") return false;
  if (!changesOnly(r.resource, r.incoming, {"status", "allowToolForRun", "answeredBy", "answeredAt"})) return false;
  const std::string status = stringField(r.incoming, "status");
  // Closing as timeout or stopped needs no answeredBy.
  if (status == "timeout" || status == "stopped") return true;
  if (status != "allowed" && status != "denied") return false;
  const Json by = fieldOr(r.incoming, "answeredBy");
  const Json* uid = by.is_object() ? &by : nullptr;
  // Follows answeredBy.mapValue.fields.uid.stringValue one key at a time, and refuses at the first
  // missing or non-object step. For example, {"mapValue":{"fields":{"uid":{"stringValue":"u1"}}}}
  // passes for caller u1.
  for (const char* key : {"mapValue", "fields", "uid", "stringValue"}) {
    if (!uid || !uid->is_object() || !uid->contains(key)) return false;
    uid = &(*uid)[key];
  }
  return uid->is_string() && uid->get<std::string>() == r.uid;
}

constexpr std::string_view kOwnTree = "signedIn() && uid() == userId";
// Excluding pushSubscriptions leaves that collection to its own block below, which checks the
// document's shape. This generic subtree block would accept any content there otherwise.
constexpr std::string_view kOwnTreeButPush = "collection != 'pushSubscriptions' && signedIn() && uid() == userId";
bool ownTreeButPush(const RuleRequest& r) { return r.var("collection") != "pushSubscriptions" && ownTree(r); }

// The rule text that isPushSubscription enforces field by field.
constexpr std::string_view kPushSubscription =
    "signedIn() && uid() == userId &&\n"
    "  request.resource.data.keys()\n"
    "    .hasOnly(['endpoint', 'keys', 'applicationServerKey', 'createdAt', 'deviceName']) &&\n"
    "  request.resource.data.endpoint is string &&\n"
    "  request.resource.data.endpoint.matches('https://[!-~]{1,2040}') &&\n"
    "  request.resource.data['keys'] is map &&\n"
    "  request.resource.data['keys'].keys().hasOnly(['p256dh', 'auth']) &&\n"
    "  request.resource.data['keys'].p256dh is string &&\n"
    "  request.resource.data['keys'].p256dh.matches('[A-Za-z0-9_-]{1,100}') &&\n"
    "  request.resource.data['keys'].auth is string &&\n"
    "  request.resource.data['keys'].auth.matches('[A-Za-z0-9_-]{1,40}') &&\n"
    "  request.resource.data.get('applicationServerKey', 'k').matches('[A-Za-z0-9_-]{1,100}') &&\n"
    "  (!('createdAt' in request.resource.data) || request.resource.data.createdAt is timestamp) &&\n"
    "  request.resource.data.get('deviceName', '') is string &&\n"
    "  request.resource.data.get('deviceName', '').size() <= 100";

// A text field's value, when the field is text.
std::optional<std::string> textOf(const Json& fields, const char* name) {
  // nullopt covers three cases: the field is missing, it is not an object, or its stringValue is
  // not a string.
  const auto it = fields.find(name);
  if (it == fields.end() || !it->is_object() || !it->contains("stringValue") || !(*it)["stringValue"].is_string()) {
    return std::nullopt;
  }
  return (*it)["stringValue"].get<std::string>();
}

// True when every key of fields is in allowed. An empty set of fields passes.
bool onlyFields(const Json& fields, std::initializer_list<std::string_view> allowed) {
  for (auto it = fields.begin(); it != fields.end(); ++it) {
    if (std::find(allowed.begin(), allowed.end(), it.key()) == allowed.end()) return false;
  }
  return true;
}

// `matches('[chars]{1,max}')` for the two character sets the rule uses.
bool isText(const std::optional<std::string>& text, std::size_t max, bool (*allowed)(char)) {
  // Mirrors a {1,max} pattern over one character set. Both sets are ASCII, so the byte count is
  // the character count.
  return text && !text->empty() && text->size() <= max && std::all_of(text->begin(), text->end(), allowed);
}
// '!' to '~' is printable ASCII without the space, the [!-~] class of the rule.
bool isPrintableAscii(char c) { return c >= '!' && c <= '~'; }
bool isBase64UrlChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// The rules count characters; text in a document is valid UTF-8.
std::size_t characters(const std::string& text) {
  // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx). For example, "käse" is 5
  // bytes and 4 characters.
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

bool isPushSubscription(const Document* doc) {
  if (!doc || !onlyFields(doc->fields, {"endpoint", "keys", "applicationServerKey", "createdAt", "deviceName"})) {
    return false;
  }
  // applicationServerKey is optional. The rule text's get(..., 'k') default passes its pattern
  // when the field is absent.
  if (doc->fields.contains("applicationServerKey") &&
      !isText(textOf(doc->fields, "applicationServerKey"), 100, isBase64UrlChar)) {
    return false;
  }
  const auto endpoint = textOf(doc->fields, "endpoint");
  if (!endpoint || !endpoint->starts_with("https://") || !isText(endpoint->substr(8), 2040, isPrintableAscii)) {
    return false;
  }
  const auto keys = doc->fields.find("keys");
  if (keys == doc->fields.end() || !keys->is_object() || !keys->contains("mapValue")) return false;
  const Json& map = (*keys)["mapValue"];
  // A mapValue without fields becomes an empty object, which then fails on the missing p256dh.
  const Json keyFields = map.is_object() ? map.value("fields", Json::object()) : Json();
  if (!keyFields.is_object() || !onlyFields(keyFields, {"p256dh", "auth"}) ||
      !isText(textOf(keyFields, "p256dh"), 100, isBase64UrlChar) ||
      !isText(textOf(keyFields, "auth"), 40, isBase64UrlChar)) {
    return false;
  }
  const auto created = doc->fields.find("createdAt");
  // createdAt, when present, must be a typed timestamp, as `is timestamp` requires.
  if (created != doc->fields.end() && !(created->is_object() && created->contains("timestampValue"))) return false;
  if (doc->fields.contains("deviceName")) {
    const auto name = textOf(doc->fields, "deviceName");
    // deviceName is limited in characters, not bytes, because the rule's size() counts characters.
    if (!name || characters(*name) > 100) return false;
  }
  return true;
}
constexpr std::string_view kProjectRead =
    "signedIn() && (resource.data.userId == uid() || uid() in resource.data.get('members', []))";
constexpr std::string_view kInProject = "ownsProject(projectId) || inProject(projectId)";
constexpr std::string_view kMemberSettingsRead = "signedIn() && (uid() == memberId || ownsProject(projectId))";
constexpr std::string_view kJoinRequestRead =
    "signedIn() && (resource.data.requesterUid == uid() ||\n"
    "  projectNow(resource.data.projectId).userId == uid())";
constexpr std::string_view kProjectOwnerNow = "signedIn() && projectNow(resource.data.projectId).userId == uid()";

// The outcome is the OR of every block whose pattern matches. A block therefore narrows access
// only where no other block matches the same path.
constexpr MatchBlock kFirestoreBlocks[] = {
    {.pattern = "users/{userId}",
     .note = "",
     .get = {kOwnTree, ownTree},
     .list = {kOwnTree, ownTree},
     .create = {kOwnTree, ownTree},
     .update = {kOwnTree, ownTree},
     .remove = {kOwnTree, ownTree}},

    {.pattern = "users/{userId}/{collection}/{document=**}",
     .note = "",
     .get = {kOwnTreeButPush, ownTreeButPush},
     .list = {kOwnTreeButPush, ownTreeButPush},
     .create = {kOwnTreeButPush, ownTreeButPush},
     .update = {kOwnTreeButPush, ownTreeButPush},
     .remove = {kOwnTreeButPush, ownTreeButPush}},

    {.pattern = "users/{userId}/pushSubscriptions/{subscriptionId}",
     .note = "A phone's Web Push subscription (the user's desktops send notices to it): bounded, nothing else.",
     .get = {kOwnTree, ownTree},
     .list = {kOwnTree, ownTree},
     .create = {kPushSubscription, [](const RuleRequest& r) { return ownTree(r) && isPushSubscription(r.incoming); }},
     .update = {kPushSubscription, [](const RuleRequest& r) { return ownTree(r) && isPushSubscription(r.incoming); }},
     .remove = {kOwnTree, ownTree}},

    {.pattern = "projects/{projectId}",
     .note = "",
     .get = {kProjectRead,
             [](const RuleRequest& r) { return isOwner(r.uid, r.resource) || isMember(r.uid, r.resource); }},
     .list = {kProjectRead,
              [](const RuleRequest& r) {
                // A query is listable only when its filters limit it to projects the caller owns
                // or belongs to. Every document it can return would then pass get.
                return hasConstraint(*r.query, "userId", FilterOp::Equal, r.uid) ||
                       hasConstraint(*r.query, "members", FilterOp::ArrayContains, r.uid);
              }},
     .create = {"signedIn() && request.resource.data.userId == uid() &&\n"
                "  // Nobody but the owner is a member of a new project; others join by approved request.\n"
                "  request.resource.data.get('members', [uid()]) == [uid()] &&\n"
                "  request.resource.data.get('teamOwnerUid', uid()) == uid()",
                [](const RuleRequest& r) {
                  // The creator must be the owner and, at most, the only member and the team lead.
                  return signedIn(r) && stringField(r.incoming, "userId") == r.uid && onlyOwnerListed(r) &&
                         ownerLeadsTeam(r);
                }},
     .update = {"signedIn() && (\n"
                "  (resource.data.userId == uid() && request.resource.data.userId == uid() &&\n"
                "   // A team project stays one, led by its owner, and gains members only by approved request.\n"
                "   (resource.data.get('teamMode', false) != true || request.resource.data.get('teamMode', false) == "
                "true) &&\n"
                "   request.resource.data.get('teamOwnerUid', uid()) == uid() &&\n"
                "   (addedMembers().size() == 0 ||\n"
                "    (admitted(projectId) &&\n"
                "     request.resource.data.members.size() <= request.resource.data.get('maxMembers', 20)))) ||\n"
                "  // A member leaving: only their own uid and name go, nothing else changes.\n"
                "  (uid() in resource.data.get('members', []) &&\n"
                "   request.resource.data.diff(resource.data).affectedKeys().hasOnly(['members', 'memberNames']) &&\n"
                "   request.resource.data.get('members', []) == resource.data.get('members', []).removeAll([uid()]) "
                "&&\n"
                "   !(uid() in request.resource.data.get('memberNames', {})) &&\n"
                "   request.resource.data.get('memberNames', {}).diff(resource.data.get('memberNames', {}))\n"
                "     .affectedKeys().hasOnly([uid()])))",
                [](const RuleRequest& r) {
                  // The first branch covers the owner. A team project stays one, the owner leads,
                  // and any added member needs an approved join request within the size limit.
                  // Otherwise a member may leave, changing nothing else.
                  return (isOwner(r.uid, r.resource) && stringField(r.incoming, "userId") == r.uid &&
                          (!isTrue(r.resource, "teamMode") || isTrue(r.incoming, "teamMode")) && ownerLeadsTeam(r) &&
                          admitsOnlyApprovedMembers(r.uid, r.var("projectId"), r.resource, r.incoming, r.lookup)) ||
                         isLeaving(r.uid, r.resource, r.incoming);
                }},
     .remove = {"signedIn() && resource.data.userId == uid()",
                [](const RuleRequest& r) { return isOwner(r.uid, r.resource); }}},

    {.pattern = "projects/{projectId}/messages/{messageId}",
     .note = "",
     .get = {kInProject, [](const RuleRequest& r) { return ownsProject(r) || inProject(r); }},
     .list = {kInProject, [](const RuleRequest& r) { return ownsProject(r) || inProject(r); }},
     .create = {"stampedNow() && (\n"
                "  (ownsProject(projectId) && senderIsCaller()) ||\n"
                "  // Outside team mode only the owner writes; in a team, members write chat as themselves\n"
                "  // (never a team command, which only the owner gives) and the line saying they left.\n"
                "  (inProject(projectId) && teamProject(projectId) &&\n"
                "   request.resource.data.get('senderUid', null) == uid() &&\n"
                "   ((request.resource.data.role == 'user' &&\n"
                "     request.resource.data.get('source', '') != 'team_command') ||\n"
                "    (request.resource.data.role == 'system' && request.resource.data.get('teamEvent', '') == "
                "'left'))))",
                [](const RuleRequest& r) {
                  // The message's time must equal the request's time, so no message dates itself
                  // ahead of later ones.
                  if (!stampedAt(r.incoming, "time", r.requestMicros)) return false;
                  return (ownsProject(r) && senderIsCaller(r.uid, r.incoming)) ||
                         (inProject(r) && teamProject(r) && isMemberLine(r));
                }},
     .update = {"(request.resource.data.get('time', null) == resource.data.get('time', null) || stampedNow()) && (\n"
                "  (ownsProject(projectId) &&\n"
                "    (senderIsCaller() || request.resource.data.get('senderUid', null) == "
                "resource.data.get('senderUid', null))) ||\n"
                "  (inProject(projectId) &&\n"
                "   request.resource.data.diff(resource.data).affectedKeys().hasOnly(['readBy']) &&\n"
                "   request.resource.data.readBy.toSet() == "
                "resource.data.get('readBy', []).toSet().union([uid()].toSet())))",
                [](const RuleRequest& r) {
                  // Leaving time unchanged passes. Changing it requires a fresh stamp at this
                  // request's time.
                  if (fieldOr(r.resource, "time") != fieldOr(r.incoming, "time") &&
                      !stampedAt(r.incoming, "time", r.requestMicros)) {
                    return false;
                  }
                  return (ownsProject(r) && (senderIsCaller(r.uid, r.incoming) ||
                                             fieldOr(r.resource, "senderUid") == fieldOr(r.incoming, "senderUid"))) ||
                         (inProject(r) && isMarkingRead(r.uid, r.resource, r.incoming));
                }},
     .remove = {"ownsProject(projectId)", ownsProject}},

    {.pattern = "projects/{projectId}/memberSettings/{memberId}",
     .note = "",
     .get = {kMemberSettingsRead, [](const RuleRequest& r) { return r.uid == r.var("memberId") || ownsProject(r); }},
     // A query cannot promise one member's id: only the owner lists them.
     .list = {kMemberSettingsRead, ownsProject},
     .create = {"signedIn() && uid() == memberId && (inProject(projectId) || ownsProject(projectId))",
                [](const RuleRequest& r) { return r.uid == r.var("memberId") && (inProject(r) || ownsProject(r)); }},
     .update = {"signedIn() && uid() == memberId && (inProject(projectId) || ownsProject(projectId))",
                [](const RuleRequest& r) { return r.uid == r.var("memberId") && (inProject(r) || ownsProject(r)); }},
     .remove = {"signedIn() && (uid() == memberId || ownsProject(projectId))",
                [](const RuleRequest& r) { return r.uid == r.var("memberId") || ownsProject(r); }}},

    {.pattern = "projects/{projectId}/permissionRequests/{requestId}",
     .note = "A run's tool requests: only the owner's clients see and answer them, the first answer wins.",
     .get = {"ownsProject(projectId)", ownsProject},
     .list = {"ownsProject(projectId)", ownsProject},
     .create = {"ownsProject(projectId) && request.resource.data.status == 'pending'",
                [](const RuleRequest& r) { return ownsProject(r) && stringField(r.incoming, "status") == "pending"; }},
     .update = {"ownsProject(projectId) && resource.data.status == 'pending' &&\n"
                "  request.resource.data.diff(resource.data).affectedKeys()\n"
                "    .hasOnly(['status', 'allowToolForRun', 'answeredBy', 'answeredAt']) &&\n"
                "  (request.resource.data.status in ['timeout', 'stopped'] ||\n"
                "   (request.resource.data.status in ['allowed', 'denied'] &&\n"
                "    request.resource.data.answeredBy.uid == uid()))",
                [](const RuleRequest& r) { return ownsProject(r) && settlesPendingRequest(r); }},
     .remove = {"ownsProject(projectId)", ownsProject}},

    {.pattern = "projects/{projectId}/{collection}/{document=**}",
     .note = "pins, history, schedules and anything else under a project.",
     .get = {"collection != 'messages' && collection != 'memberSettings' &&\n  collection != 'permissionRequests' &&\n"
             "  (ownsProject(projectId) || inProject(projectId))",
             [](const RuleRequest& r) { return !underOwnBlock(r) && (ownsProject(r) || inProject(r)); }},
     .list = {"collection != 'messages' && collection != 'memberSettings' &&\n  collection != 'permissionRequests' &&\n"
              "  (ownsProject(projectId) || inProject(projectId))",
              [](const RuleRequest& r) { return !underOwnBlock(r) && (ownsProject(r) || inProject(r)); }},
     .create = {"collection != 'messages' && collection != 'memberSettings' &&\n  collection != 'permissionRequests' "
                "&& ownsProject(projectId)",
                [](const RuleRequest& r) { return !underOwnBlock(r) && ownsProject(r); }},
     .update = {"collection != 'messages' && collection != 'memberSettings' &&\n  collection != 'permissionRequests' "
                "&& ownsProject(projectId)",
                [](const RuleRequest& r) { return !underOwnBlock(r) && ownsProject(r); }},
     .remove = {"collection != 'messages' && collection != 'memberSettings' &&\n  collection != 'permissionRequests' "
                "&& ownsProject(projectId)",
                [](const RuleRequest& r) { return !underOwnBlock(r) && ownsProject(r); }}},

    {.pattern = "teamInvites/{code}",
     .note = "An invite is fetched by its code, which is the secret; codes are never listed.",
     .get = {"signedIn()", signedIn},
     .list = {"false", never},
     .create = {"signedIn() && request.resource.data.ownerUid == uid() &&\n"
                "  ownsProject(request.resource.data.projectId)",
                [](const RuleRequest& r) {
                  // The invite must name the caller as owner of a project the caller owns.
                  return stringField(r.incoming, "ownerUid") == r.uid && ownsProjectOf(r.uid, r.incoming, r.lookup);
                }},
     .update = {},
     .remove = {kProjectOwnerNow, [](const RuleRequest& r) { return ownsProjectOf(r.uid, r.resource, r.lookup); }}},

    {.pattern = "teamJoinRequests/{requestId}",
     .note = "",
     .get = {kJoinRequestRead,
             [](const RuleRequest& r) {
               return r.resource &&
                      (stringField(r.resource, "requesterUid") == r.uid || ownsProjectOf(r.uid, r.resource, r.lookup));
             }},
     .list = {kJoinRequestRead,
              [](const RuleRequest& r) {
                // A list is allowed when it is filtered to the caller's own requests, or when any
                // projectId it requires belongs to the caller.
                if (hasConstraint(*r.query, "requesterUid", FilterOp::Equal, r.uid)) return true;
                for (const std::string& projectId : requiredTexts(*r.query, "projectId")) {
                  if (ownsProjectId(r.uid, projectId, r.lookup)) return true;
                }
                return false;
              }},
     .create = {"signedIn() && request.resource.data.requesterUid == uid() &&\n"
                "  request.resource.data.status == 'pending' &&\n"
                "  // Only a holder of the project's invite code asks to join it.\n"
                "  inviteOf(request.resource.data.inviteCode).projectId == request.resource.data.projectId",
                [](const RuleRequest& r) {
                  return stringField(r.incoming, "requesterUid") == r.uid &&
                         stringField(r.incoming, "status") == "pending" && holdsInvite(r.incoming, r.lookup);
                }},
     .update = {"signedIn() && projectNow(resource.data.projectId).userId == uid() &&\n"
                "  // The owner answers; who asked, for what and with which invite stays as it was.\n"
                "  request.resource.data.diff(resource.data).affectedKeys().hasOnly(['status']) &&\n"
                "  request.resource.data.status in ['approved', 'rejected']",
                [](const RuleRequest& r) {
                  // The owner may only turn a request to approved or rejected. Everything else
                  // stays as it was.
                  const std::string status = stringField(r.incoming, "status");
                  return ownsProjectOf(r.uid, r.resource, r.lookup) &&
                         changesOnly(r.resource, r.incoming, {"status"}) &&
                         (status == "approved" || status == "rejected");
                }},
     .remove = {kProjectOwnerNow, [](const RuleRequest& r) { return ownsProjectOf(r.uid, r.resource, r.lookup); }}},

    {.pattern = "config/{document=**}",
     .note = "",
     .get = {"signedIn()", signedIn},
     .list = {"signedIn()", signedIn},
     .create = {},
     .update = {},
     .remove = {}},
};

constexpr std::string_view kOwnObject = "request.auth != null && request.auth.uid == userId";

// The owner's desktop runs a team member's message with its attachment, so it fetches the file and
// deletes it with the team; the member's listing, and any write, stay the member's own.
constexpr std::string_view kTeamAttachment =
    "request.auth != null && projectOf(projectId).userId == request.auth.uid &&\n"
    "  memberUid in projectOf(projectId).get('members', [])";
// Grants when the caller owns the project in the path, and the uploader named by memberUid is a
// member of it.
bool ownsUploadersTeam(const RuleRequest& r) {
  const Document* team = project(r);
  return isOwner(r.uid, team) && isMember(r.var("memberUid"), team);
}

// The attachments pattern also matches the first block, with attachments as top and the uploader
// as userId. The uploader keeps full access through that block, while the owner gains only get and
// remove.
constexpr MatchBlock kStorageBlocks[] = {
    {.pattern = "{top}/{userId}/{rest=**}",
     .note = "",
     .get = {kOwnObject, ownTree},
     .list = {kOwnObject, ownTree},
     .create = {kOwnObject, ownTree},
     .update = {kOwnObject, ownTree},
     .remove = {kOwnObject, ownTree}},

    {.pattern = "attachments/{memberUid}/{projectId}/{rest=**}",
     .note = "A member's attachment to a team message: the project's owner fetches and deletes it.",
     .get = {kTeamAttachment, ownsUploadersTeam},
     .list = {},
     .create = {},
     .update = {},
     .remove = {kTeamAttachment, ownsUploadersTeam}},
};

constexpr std::string_view kFirestoreHead =
    "rules_version = '2';\n"
    "\n"
    "// The vexlo access policy for a real Firebase project, written by\n"
    "// `vexlo-cloud --print-rules firestore` from the policy table the local cloud\n"
    "// enforces (localcloud/src/access_policy.cpp): change the table, then write\n"
    "// this file again. tests/localcloud/policy_cases.json tries the table case by case.\n"
    "service cloud.firestore {\n"
    "  match /databases/{database}/documents {\n"
    "    function signedIn() { return request.auth != null; }\n"
    "    function uid() { return request.auth.uid; }\n"
    "    // The project as it stands after the write (a batch may create and use it).\n"
    "    function projectAfter(p) { return getAfter(/databases/$(database)/documents/projects/$(p)).data; }\n"
    "    function projectNow(p) { return get(/databases/$(database)/documents/projects/$(p)).data; }\n"
    "    function ownsProject(p) { return signedIn() && exists(/databases/$(database)/documents/projects/$(p)) && "
    "projectAfter(p).userId == uid(); }\n"
    "    function inProject(p) { return signedIn() && exists(/databases/$(database)/documents/projects/$(p)) && "
    "uid() in projectAfter(p).get('members', []); }\n"
    "    function senderIsCaller() { return !('senderUid' in request.resource.data) || "
    "request.resource.data.senderUid == uid(); }\n"
    "    function teamProject(p) { return projectAfter(p).get('teamMode', false) == true; }\n"
    "    // A message's time is the server's time of the write that sets it, so none dates itself ahead of later "
    "ones.\n"
    "    function stampedNow() { return request.resource.data.get('time', null) == request.time; }\n"
    "    // What a project write adds to its members, beside the owner.\n"
    "    function addedMembers() {\n"
    "      return request.resource.data.get('members', []).toSet()\n"
    "        .difference(resource.data.get('members', []).concat([uid()]).toSet());\n"
    "    }\n"
    "    // One member joins a team project as the requester of an approved join request for it, which the write "
    "names.\n"
    "    function admitted(p) {\n"
    "      let joinRequest = getAfter(/databases/$(database)/documents/teamJoinRequests/"
    "$(request.resource.data.joinRequestId)).data;\n"
    "      return request.resource.data.get('teamMode', false) == true && joinRequest.projectId == p &&\n"
    "        joinRequest.status == 'approved' && addedMembers() == [joinRequest.requesterUid].toSet();\n"
    "    }\n"
    "    function inviteOf(code) { return get(/databases/$(database)/documents/teamInvites/$(code)).data; }\n"
    "\n";

constexpr std::string_view kStorageHead =
    "rules_version = '2';\n"
    "\n"
    "// The vexlo storage policy: every object lives under {top}/{uid}/… and only\n"
    "// that user may read, list, write or delete it; a team project's owner also\n"
    "// reads and deletes its members' attachments, which needs this bucket's rules\n"
    "// to be allowed to read Cloud Firestore. Download URLs carry their own\n"
    "// token and pass by these rules, so no rule here can refuse an expired file:\n"
    "// the bucket's lifecycle rule deletes sendfiles/ after a day (docs/storage-expiry.md).\n"
    "// Written from the table in localcloud/src/access_policy.cpp by\n"
    "// `vexlo-cloud --print-rules storage`; the \"storage:\" rows of\n"
    "// tests/localcloud/policy_cases.json try it.\n"
    "service firebase.storage {\n"
    "  match /b/{bucket}/o {\n"
    "    function projectOf(p) { return firestore.get(/databases/(default)/documents/projects/$(p)).data; }\n"
    "\n";

constexpr std::string_view kTail = "  }\n}\n";

enum class Op { Get, List, Create, Update, Delete };

// Delete, or any value outside the enum, falls through to block.remove.
const Allow& allowFor(const MatchBlock& block, Op op) {
  switch (op) {
    case Op::Get:
      return block.get;
    case Op::List:
      return block.list;
    case Op::Create:
      return block.create;
    case Op::Update:
      return block.update;
    case Op::Delete:
      break;
  }
  return block.remove;
}

bool granted(const RulesService& service, Op op, const std::vector<std::string>& segments, const std::string& uid,
             const Document* resource, const Document* incoming, const Query* query, const DocumentLookup& lookup,
             std::int64_t requestMicros = 0) {
  // The empty-uid check runs before any block, so an unsigned request never reaches a predicate.
  if (uid.empty()) return false;  // every row wants a signed-in caller
  for (const MatchBlock& block : service.blocks) {
    const Allow& allow = allowFor(block, op);
    // An allow left empty, such as `{}`, never grants from that block.
    if (!allow.check) continue;
    // Patterns that do not match the segments are skipped. A match yields the bound variables.
    const auto vars = matchPattern(block.pattern, segments);
    if (!vars) continue;
    // Each block gets its own request, because its pattern binds different variables.
    const RuleRequest request{uid, *vars, resource, incoming, query, lookup, requestMicros};
    if (allow.check(request)) return true;
  }
  return false;
}

}  // namespace

const std::string& RuleRequest::var(std::string_view name) const {
  // The static empty string keeps the returned reference valid for an unbound name.
  static const std::string kNone;
  auto it = vars.find(name);
  return it == vars.end() ? kNone : it->second;
}

const RulesService& firestoreRules() {
  static const RulesService service{kFirestoreHead, kTail, 4, kFirestoreBlocks};
  return service;
}

const RulesService& storageRules() {
  static const RulesService service{kStorageHead, kTail, 4, kStorageBlocks};
  return service;
}

bool AccessPolicy::canRead(const std::string& uid, const std::string& path, const Document* doc,
                           const DocumentLookup& lookup) {
  const auto segments = splitPath(path);
  // A document path needs a collection and an id. For example, "users" alone is refused.
  if (segments.size() < 2) return false;
  return granted(firestoreRules(), Op::Get, segments, uid, doc, nullptr, nullptr, lookup);
}

bool AccessPolicy::canWrite(const std::string& uid, const std::string& path, const Document* before,
                            const Document* after, const DocumentLookup& lookup, std::int64_t requestMicros) {
  const auto segments = splitPath(path);
  if (segments.size() < 2) return false;
  // Deleting a document that is not there is still a delete, with no resource.
  const Op op = !after ? Op::Delete : !before ? Op::Create : Op::Update;
  return granted(firestoreRules(), op, segments, uid, before, after, nullptr, lookup, requestMicros);
}

bool AccessPolicy::canQuery(const std::string& uid, const Query& query, const DocumentLookup& lookup) {
  // Collection groups span every project and user: never granted.
  if (query.allDescendants()) return false;
  auto segments = splitPath(query.parentPath());
  segments.push_back(query.collectionId());
  // The empty last segment lets the path match a document pattern in that collection. For example,
  // a query on projects becomes ["projects", ""]. List predicates see no resource and must rely on
  // the query's constraints.
  segments.emplace_back();  // the id of whichever document the query returns
  return granted(firestoreRules(), Op::List, segments, uid, nullptr, nullptr, &query, lookup);
}

bool AccessPolicy::canStorage(const std::string& uid, const std::string& objectPath, StorageOp op,
                              const DocumentLookup& lookup) {
  const auto segments = splitPath(objectPath);
  auto allowed = [&](Op ruleOp) {
    return granted(storageRules(), ruleOp, segments, uid, nullptr, nullptr, nullptr, lookup);
  };
  switch (op) {
    case StorageOp::Read:
      return allowed(Op::Get);
    case StorageOp::List:
      return allowed(Op::List);
    case StorageOp::Write:
      // A storage write is checked without knowing whether the object exists, so it must pass both
      // create and update.
      return allowed(Op::Create) && allowed(Op::Update);
    case StorageOp::Delete:
      break;
  }
  return allowed(Op::Delete);
}

}  // namespace vexlo::localcloud
