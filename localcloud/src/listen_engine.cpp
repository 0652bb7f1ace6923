/*
 * Serves one Listen stream for one user: handle() adds or removes targets (a query or a list of
 * documents), and onCommit() takes the paths a store commit changed and its new version. Each
 * target keeps its visible results as path to update time, and a query target also keeps its full
 * sorted match list, so later commits are answered with differences only. emit() only queues
 * messages; flush() hands them to the sink as one batch, once per handle() or onCommit() call, so
 * the sink gets a target's changes and its new read time together. Documents are filtered through
 * AccessPolicy for the user.
 */
#include "listen_engine.h"

#include <algorithm>
#include <set>

#include "document_path.h"
#include "json_input.h"
#include "rpc_error.h"
#include "timestamp.h"
#include "token_signer.h"

namespace vexlo::localcloud {

ListenEngine::ListenEngine(const DocumentStore& store, std::string uid, std::string databaseName, Sink sink)
    : m_store(store), m_uid(std::move(uid)), m_databaseName(std::move(databaseName)), m_sink(std::move(sink)) {}

std::optional<std::string> ListenEngine::relativePath(const std::string& name) const {
  return relativeDocumentPath(m_databaseName, name);
}

DocumentLookup ListenEngine::lookup() const {
  return [this](const std::string& path) { return m_store.get(path); };
}

// The token is the base64 of the version's decimal text; version 42, for example, encodes "42".
std::string ListenEngine::resumeToken(std::int64_t version) const { return base64Encode(std::to_string(version)); }

Json ListenEngine::documentJson(const Document& doc) const {
  return Json{{"name", m_databaseName + "/documents/" + doc.path},
              {"fields", doc.fields},
              {"createTime", formatMicros(doc.createMicros)},
              {"updateTime", formatMicros(doc.updateMicros)}};
}

void ListenEngine::handle(const Json& request) {
  if (auto add = request.find("addTarget"); add != request.end() && add->is_object()) {
    addTarget(*add);
  } else if (auto rm = request.find("removeTarget"); rm != request.end() && rm->is_number_integer()) {
    removeTarget(rm->get<std::int32_t>());
  } else {
    // Anything else, including a removeTarget that is not an integer, gets an error message and
    // leaves the stream's targets as they are.
    emit(Json{{"error", invalidArgument("A Listen request needs addTarget or removeTarget").toJson()}});
  }
  flush();
}

void ListenEngine::emit(Json message) { m_pending.push_back(std::move(message)); }

void ListenEngine::flush() {
  if (m_pending.empty()) return;
  std::vector<Json> batch;
  batch.swap(m_pending);
  m_sink(batch);
}

// Refuses a target by telling the client it was removed, with a gRPC-style cause: callers pass
// code 3 INVALID_ARGUMENT or 7 PERMISSION_DENIED.
void ListenEngine::deny(std::int32_t id, int code, const std::string& status, const std::string& message) {
  emit(Json{{"targetChange",
             {{"targetChangeType", "REMOVE"},
              {"targetIds", Json::array({id})},
              {"cause", {{"code", code}, {"message", message}, {"status", status}}}}}});
}

void ListenEngine::addTarget(const Json& spec) {
  Target target;
  FieldReader reader(spec);
  const auto givenId = reader.integer("targetId");
  // Read before the id check, so a resumeToken of the wrong type also fails the reader and is
  // reported below.
  const bool resumed = !reader.text("resumeToken").empty() || reader.has("readTime");
  if (!reader.ok() || !givenId || *givenId < INT32_MIN || *givenId > INT32_MAX) {
    // Without a usable id the refusal goes to target 0; a reader failure reports its own message,
    // such as "resumeToken must be a string".
    deny(0, 3, "INVALID_ARGUMENT", reader.ok() ? "targetId must be a 32-bit integer" : reader.error());
    return;
  }
  target.id = static_cast<std::int32_t>(*givenId);
  bool valid = true;
  if (auto q = spec.find("query"); q != spec.end() && q->is_object()) {
    FieldReader queryReader(*q);
    auto parent = relativePath(queryReader.text("parent"));
    if (!queryReader.ok()) parent.reset();
    if (parent) {
      // A missing structuredQuery parses as an empty one over the parent.
      auto parsed = Query::parse(q->value("structuredQuery", Json::object()), *parent, m_databaseName);
      if (parsed) {
        target.query = std::move(parsed.value());
      } else {
        valid = false;
      }
    } else {
      valid = false;
    }
  } else if (auto d = spec.find("documents"); d != spec.end() && d->is_object()) {
    auto names = d->find("documents");
    if (names == d->end() || !names->is_array()) valid = false;
    // An absent or non-array list is iterated as empty; a single bad or empty name invalidates the
    // whole target.
    for (const Json& name : valid ? *names : Json::array()) {
      auto path = name.is_string() ? relativePath(name.get<std::string>()) : std::nullopt;
      if (!path || path->empty()) {
        valid = false;
        break;
      }
      target.documents.push_back(*path);
    }
  } else {
    valid = false;
  }
  if (!valid) {
    deny(target.id, 3, "INVALID_ARGUMENT", "Invalid target");
    return;
  }
  if (!permitted(target)) {
    deny(target.id, 7, "PERMISSION_DENIED", "Missing or insufficient permissions.");
    return;
  }
  const std::int32_t id = target.id;
  emit(Json{{"targetChange", {{"targetChangeType", "ADD"}, {"targetIds", Json::array({id})}}}});
  // A resumed target gets RESET and then every current result again, not a diff from the resume
  // point.
  if (resumed) emit(Json{{"targetChange", {{"targetChangeType", "RESET"}, {"targetIds", Json::array({id})}}}});
  target.results = compute(target);
  for (const auto& [path, micros] : target.results) {
    if (const Document* doc = m_store.get(path)) {
      emit(Json{{"documentChange", {{"document", documentJson(*doc)}, {"targetIds", Json::array({id})}}}});
    }
  }
  const std::int64_t version = m_store.currentVersion();
  emit(Json{
      {"targetChange",
       {{"targetChangeType", "CURRENT"}, {"targetIds", Json::array({id})}, {"resumeToken", resumeToken(version)}}}});
  // A target added under an id already in use replaces the earlier one.
  m_targets[id] = std::move(target);
  sendGlobal(version);
}

void ListenEngine::removeTarget(std::int32_t id) {
  // Unknown ids are acknowledged with REMOVE as well.
  m_targets.erase(id);
  emit(Json{{"targetChange", {{"targetChangeType", "REMOVE"}, {"targetIds", Json::array({id})}}}});
}

bool ListenEngine::readable(const Document& doc) const {
  return AccessPolicy::canRead(m_uid, doc.path, &doc, lookup());
}

bool ListenEngine::permitted(const Target& target) const {
  const auto look = lookup();
  if (target.query) return AccessPolicy::canQuery(m_uid, *target.query, look);
  for (const auto& path : target.documents) {
    if (!AccessPolicy::canRead(m_uid, path, m_store.get(path), look)) return false;
  }
  return true;
}

std::map<std::string, std::int64_t> ListenEngine::compute(Target& target) const {
  std::map<std::string, std::int64_t> out;
  if (target.query) {
    const auto sorted = target.query->sortedMatches(m_store.scan(target.query->scanPrefix()));
    // ordered keeps every match, readable or not, in query order; only the window of it, filtered
    // by read permission, becomes the results.
    target.ordered.clear();
    for (const Document* doc : sorted) target.ordered.emplace_back(doc->path, doc);
    for (const Document* doc : target.query->window(sorted)) {
      if (readable(*doc)) out[doc->path] = doc->updateMicros;
    }
  } else {
    for (const auto& path : target.documents) {
      const Document* doc = m_store.get(path);
      if (doc && readable(*doc)) out[path] = doc->updateMicros;
    }
  }
  return out;
}

std::map<std::string, std::int64_t> ListenEngine::update(Target& target,
                                                         const std::vector<std::string>& changedPaths) const {
  if (!target.query) return compute(target);
  const Query& query = *target.query;
  std::vector<const Document*> entering;
  for (const auto& path : changedPaths) {
    if (!query.inScope(path)) continue;
    // A changed document leaves ordered first and returns only if it still exists and matches, so
    // an edit that moves it in the sort order is placed again.
    std::erase_if(target.ordered, [&path](const auto& entry) { return entry.first == path; });
    const Document* doc = m_store.get(path);
    if (doc && query.matches(*doc)) entering.push_back(doc);
  }
  for (const Document* doc : entering) {
    auto at =
        std::upper_bound(target.ordered.begin(), target.ordered.end(), doc,
                         [&query](const Document* d, const auto& entry) { return query.less(*d, *entry.second); });
    target.ordered.emplace(at, doc->path, doc);
  }
  std::vector<const Document*> sorted;
  sorted.reserve(target.ordered.size());
  for (const auto& entry : target.ordered) sorted.push_back(entry.second);
  std::map<std::string, std::int64_t> out;
  for (const Document* doc : query.window(sorted)) {
    if (readable(*doc)) out[doc->path] = doc->updateMicros;
  }
  return out;
}

bool ListenEngine::affects(const Target& target, const std::vector<std::string>& changedPaths) const {
  for (const auto& path : changedPaths) {
    if (target.query) {
      if (target.query->inScope(path)) return true;
      // The project document decides who may read what lies under it.
      if (isAncestorOrSelf(path, target.query->parentPath()) && !target.query->parentPath().empty()) return true;
    } else {
      for (const auto& doc : target.documents) {
        if (isAncestorOrSelf(path, doc)) return true;
      }
    }
  }
  return false;
}

void ListenEngine::onCommit(const std::vector<std::string>& changedPaths, std::int64_t version) {
  struct PerDoc {
    std::vector<std::int32_t> targetIds;
    std::vector<std::int32_t> removedTargetIds;
  };
  std::map<std::string, PerDoc> changes;
  std::vector<std::int32_t> denied;
  bool touched = false;
  for (auto& [id, target] : m_targets) {
    if (!affects(target, changedPaths)) continue;
    touched = true;
    if (!permitted(target)) {
      denied.push_back(id);
      continue;
    }
    // Unlike the windowed path below, target.ordered is neither consulted nor updated here, and
    // results outside changedPaths are not rechecked.
    if (target.query && target.query->unbounded()) {
      // Each changed document decides alone whether it is in or out.
      for (const auto& path : changedPaths) {
        if (!target.query->inScope(path)) continue;
        const Document* doc = m_store.get(path);
        auto old = target.results.find(path);
        if (doc && target.query->matches(*doc) && readable(*doc)) {
          target.results[path] = doc->updateMicros;
          changes[path].targetIds.push_back(id);
        } else if (old != target.results.end()) {
          target.results.erase(old);
          changes[path].removedTargetIds.push_back(id);
        }
      }
      continue;
    }
    auto next = update(target, changedPaths);
    for (const auto& [path, micros] : next) {
      auto old = target.results.find(path);
      // A path counts as changed only when it is new to the target or its update time moved, so a
      // document target recomputed after an ancestor change resends only documents that differ.
      if (old == target.results.end() || old->second != micros) changes[path].targetIds.push_back(id);
    }
    for (const auto& [path, micros] : target.results) {
      if (!next.count(path)) changes[path].removedTargetIds.push_back(id);
    }
    target.results = std::move(next);
  }
  // Denied targets are erased after the loop, because erasing inside the range-for over m_targets
  // would invalidate its iterator.
  for (std::int32_t id : denied) {
    m_targets.erase(id);
    deny(id, 7, "PERMISSION_DENIED", "Missing or insufficient permissions.");
  }
  // With no target affected nothing was queued for this version, so no global read time goes out
  // either.
  if (!touched) {
    flush();
    return;
  }
  const std::string readTime = formatMicros(version);
  // One message per document covers every target at once: documentChange when it is in some
  // target's results, documentDelete when it no longer exists, documentRemove when it exists but
  // only left targets.
  for (const auto& [path, change] : changes) {
    const Document* doc = m_store.get(path);
    const std::string name = m_databaseName + "/documents/" + path;
    if (doc && !change.targetIds.empty()) {
      Json msg{{"document", documentJson(*doc)}, {"targetIds", change.targetIds}};
      if (!change.removedTargetIds.empty()) msg["removedTargetIds"] = change.removedTargetIds;
      emit(Json{{"documentChange", msg}});
    } else if (!doc) {
      emit(Json{{"documentDelete",
                 {{"document", name}, {"removedTargetIds", change.removedTargetIds}, {"readTime", readTime}}}});
    } else {
      emit(Json{{"documentRemove",
                 {{"document", name}, {"removedTargetIds", change.removedTargetIds}, {"readTime", readTime}}}});
    }
  }
  sendGlobal(version);
  // The changes and the read time that makes the client raise its snapshot travel together: sent apart,
  // a client could hold changes it cannot show yet, or the network could delay the second piece.
  flush();
}

void ListenEngine::sendGlobal(std::int64_t version) {
  // No targetIds here: the resume token and read time speak for the whole stream, and they follow
  // the per-target messages queued before them.
  emit(Json{{"targetChange", {{"resumeToken", resumeToken(version)}, {"readTime", formatMicros(version)}}}});
}

}  // namespace vexlo::localcloud
