#pragma once
// The targets of one Listen stream: answers addTarget/removeTarget and, after
// every commit, recomputes the affected targets and sends exact differences
// followed by the global read-time message that makes the client raise snapshots.
// What one request or one commit causes reaches the sink as one batch.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "access_policy.h"
#include "base/json.h"
#include "document_store.h"
#include "query_matcher.h"

namespace vexlo::localcloud {

class ListenEngine {
 public:
  using Sink = std::function<void(const std::vector<Json>&)>;
  ListenEngine(const DocumentStore& store, std::string uid, std::string databaseName, Sink sink);

  void handle(const Json& request);
  void onCommit(const std::vector<std::string>& changedPaths, std::int64_t version);
  std::size_t targetCount() const { return m_targets.size(); }

 private:
  struct Target {
    std::int32_t id = 0;
    std::optional<Query> query;
    std::vector<std::string> documents;           // document targets (including limbo lookups)
    std::map<std::string, std::int64_t> results;  // path -> updateMicros
    // Query targets: every match, in query order. The pointers stay valid while
    // the path is unchanged (the store updates documents in place).
    std::vector<std::pair<std::string, const Document*>> ordered;
  };

  void addTarget(const Json& spec);
  void removeTarget(std::int32_t id);
  bool permitted(const Target& target) const;
  // Backstop for every result: a document its reader may not get alone never reaches them.
  bool readable(const Document& doc) const;
  std::map<std::string, std::int64_t> compute(Target& target) const;
  // Moves the changed documents within the sorted matches instead of re-running the query.
  std::map<std::string, std::int64_t> update(Target& target, const std::vector<std::string>& changedPaths) const;
  bool affects(const Target& target, const std::vector<std::string>& changedPaths) const;
  Json documentJson(const Document& doc) const;
  std::string resumeToken(std::int64_t version) const;
  void sendGlobal(std::int64_t version);
  void emit(Json message);
  void flush();
  void deny(std::int32_t id, int code, const std::string& status, const std::string& message);
  std::optional<std::string> relativePath(const std::string& name) const;
  DocumentLookup lookup() const;

  const DocumentStore& m_store;
  std::string m_uid;
  std::string m_databaseName;
  Sink m_sink;
  std::vector<Json> m_pending;
  std::map<std::int32_t, Target> m_targets;
};

}  // namespace vexlo::localcloud
