/*
 * Commits Firestore write batches as all or nothing. Each write is applied in order to an
 * in-memory overlay, so later writes in a batch see earlier ones. The access policy then checks
 * every touched and verified document. Only then is the whole batch persisted at one version and
 * passed to each registered listen engine. Store failures become retryable RPC errors, and the
 * write-health observer hears only of changes between failing and stored.
 */
#include "cloud_state.h"

#include <iostream>
#include <map>
#include <vector>

#include "document_path.h"
#include "listen_engine.h"
#include "mutation_apply.h"
#include "timestamp.h"

namespace vexlo::localcloud {

namespace {
// The error message in commit spells out this limit and must change with it.
constexpr std::size_t kMaxWritesPerCommit = 500;

// Gives an empty string when the key is missing or not a string.
std::string textMember(const Json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Keys are tried in the order update, delete, verify, transform, and the first usable one wins; an
// empty name then fails path validation in commit.
std::string writeTarget(const Json& write) {
  if (!write.is_object()) return {};
  if (auto u = write.find("update"); u != write.end() && u->is_object()) return textMember(*u, "name");
  for (const char* key : {"delete", "verify"}) {
    if (auto d = write.find(key); d != write.end() && d->is_string()) return d->get<std::string>();
  }
  if (auto t = write.find("transform"); t != write.end() && t->is_object()) return textMember(*t, "document");
  return {};
}

// A document path has an even number of segments: "a/b" is valid, while "a" and "a/b/c" are
// collections. Leading or trailing slashes and empty segments are refused.
bool validDocumentPath(const std::string& path) {
  if (path.empty() || path.front() == '/' || path.back() == '/' || path.find("//") != std::string::npos) return false;
  std::size_t segments = 1;
  for (char c : path) segments += c == '/';
  return segments % 2 == 0;
}
}  // namespace

CloudState::CloudState(SqliteDb& db, DocumentStore& store, std::string projectId)
    : m_db(db),
      m_store(store),
      m_projectId(std::move(projectId)),
      m_databaseName("projects/" + m_projectId + "/databases/(default)") {}

std::optional<std::string> CloudState::relativePath(const std::string& name) const {
  return relativeDocumentPath(m_databaseName, name);
}

DocumentLookup CloudState::lookup() const {
  return [this](const std::string& path) { return m_store.get(path); };
}

RpcError CloudState::storeFailure(const std::string& detail) {
  // Retryable codes: the SDK keeps the write pending and sends it again, so it lands once space or
  // write access returns, without a restart; until then nothing is acknowledged.
  RpcError error;
  WriteHealth health = WriteHealth::Failing;
  // takeFailure consumes the recorded cause; an unknown or missing cause gives INTERNAL with the
  // store's detail.
  switch (m_db.takeFailure()) {
    case WriteFailure::DiskFull:
      error = {8, "RESOURCE_EXHAUSTED", "The local cloud's disk is full; the write was not stored"};
      health = WriteHealth::DiskFull;
      break;
    case WriteFailure::Unwritable:
      error = {14, "UNAVAILABLE", "The local cloud cannot write its data folder; the write was not stored"};
      health = WriteHealth::Unwritable;
      break;
    case WriteFailure::None:
    case WriteFailure::Other:
      error = {13, "INTERNAL", "The local cloud could not store the write (" + detail + ")"};
      break;
  }
  error.message += " (" + m_db.file().string() + ")";
  // Only the first failure of a run is logged and reported; commit clears the flag on the next
  // stored batch.
  if (!m_writesFailing) {
    m_writesFailing = true;
    std::cerr << "[LocalCloud] " << error.message << ": " << detail << "; reads go on" << std::endl;
    if (m_onWriteHealth) m_onWriteHealth(health);
  }
  return error;
}

std::variant<CommitResult, RpcError> CloudState::commit(const std::string& uid, const Json& writes) {
  if (!writes.is_array()) return invalidArgument("writes must be a list");
  if (writes.size() > kMaxWritesPerCommit) return invalidArgument("A write batch can have at most 500 writes");
  const std::int64_t version = m_store.nextVersion(wallClockMicros());
  std::map<std::string, std::optional<Document>> overlay;
  std::vector<std::string> order;
  std::vector<std::string> verified;
  CommitResult result;
  result.version = version;
  for (const Json& write : writes) {
    const std::string name = writeTarget(write);
    auto path = relativePath(name);
    // Any bad name fails the whole batch before anything is stored.
    if (!path || !validDocumentPath(*path)) return invalidArgument("Invalid document name: " + name);
    std::optional<Document> before;
    // A document written earlier in the batch is read from the overlay, where nullopt means
    // deleted; otherwise it is read from the store.
    if (auto it = overlay.find(*path); it != overlay.end()) {
      before = it->second;
    } else if (const Document* stored = m_store.get(*path)) {
      before = *stored;
    }
    auto applied = applyWrite(write, *path, before, version);
    if (auto* err = std::get_if<RpcError>(&applied)) return *err;
    auto& outcome = std::get<WriteOutcome>(applied);
    // order keeps each touched path once, at its first touch; untouched writes, such as verify,
    // are only read-checked.
    if (outcome.touched) {
      if (!overlay.count(*path)) order.push_back(*path);
      overlay[*path] = std::move(outcome.after);
    } else {
      verified.push_back(*path);
    }
    // Every write gets a result at the shared version, verify writes included.
    result.writeResults.push_back(
        Json{{"updateTime", formatMicros(version)}, {"transformResults", outcome.transformResults}});
  }
  // This lookup sees the state after the whole batch, so rules that read other documents judge the
  // result.
  const DocumentLookup after = [&](const std::string& path) -> const Document* {
    if (auto it = overlay.find(path); it != overlay.end()) return it->second ? &*it->second : nullptr;
    return m_store.get(path);
  };
  for (const auto& path : order) {
    const Document* before = m_store.get(path);
    const auto& next = overlay[path];
    // The policy gets the stored document as before and the final overlay value as after, which is
    // null for a delete.
    if (!AccessPolicy::canWrite(uid, path, before, next ? &*next : nullptr, after, version)) return permissionDenied();
  }
  for (const auto& path : verified) {
    // Verified paths are read-checked against the stored state, not the overlay.
    if (!AccessPolicy::canRead(uid, path, m_store.get(path), lookup())) return permissionDenied();
  }
  std::vector<DocumentChange> changes;
  for (const auto& path : order) changes.emplace_back(path, overlay[path]);
  (void)m_db.takeFailure();  // only what this commit's statements report counts
  // On failure no listener hears of the batch and the client gets a retryable error.
  if (auto s = m_store.apply(changes, version); !s) return storeFailure(s.error());
  if (m_writesFailing) {
    m_writesFailing = false;
    std::cerr << "[LocalCloud] Writes are stored again in " << m_db.file().string() << std::endl;
    if (m_onWriteHealth) m_onWriteHealth(WriteHealth::Stored);
  }
  // Listeners get only the touched paths, in first-touch order, at the commit's version.
  for (ListenEngine* engine : m_listeners) engine->onCommit(order, version);
  return result;
}

}  // namespace vexlo::localcloud
