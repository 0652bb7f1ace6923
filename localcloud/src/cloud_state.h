#pragma once
// The shared state of one server: the database, the documents, and the
// live Listen streams that every commit must reach. One lock guards it all;
// every method expects the caller to hold lock().

#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <variant>

#include "access_policy.h"
#include "base/json.h"
#include "document_store.h"
#include "localcloud/server.h"
#include "rpc_error.h"
#include "sqlite_db.h"

namespace vexlo::localcloud {

class ListenEngine;

struct CommitResult {
  std::int64_t version = 0;
  Json writeResults = Json::array();
};

class CloudState {
 public:
  CloudState(SqliteDb& db, DocumentStore& store, std::string projectId);

  std::mutex& lock() { return m_mutex; }
  SqliteDb& db() { return m_db; }
  DocumentStore& store() { return m_store; }
  const std::string& projectId() const { return m_projectId; }
  const std::string& databaseName() const { return m_databaseName; }
  // "projects/p/databases/(default)/documents/a/b" -> "a/b"; nullopt for a foreign name.
  std::optional<std::string> relativePath(const std::string& name) const;
  DocumentLookup lookup() const;

  // Applies the writes atomically (all or none), checks the access policy
  // against the state after the batch, persists, and notifies listeners.
  std::variant<CommitResult, RpcError> commit(const std::string& uid, const Json& writes);

  void setWriteHealthObserver(WriteHealthObserver observer) { m_onWriteHealth = std::move(observer); }

  void addListener(ListenEngine* engine) { m_listeners.insert(engine); }
  void removeListener(ListenEngine* engine) { m_listeners.erase(engine); }

 private:
  // The answer for a commit the database refused, by its cause; logs the first of a run of them.
  RpcError storeFailure(const std::string& detail);
  std::mutex m_mutex;
  SqliteDb& m_db;
  DocumentStore& m_store;
  std::string m_projectId;
  std::string m_databaseName;
  std::set<ListenEngine*> m_listeners;
  bool m_writesFailing = false;  // the last commit could not be stored; logged once until one is
  WriteHealthObserver m_onWriteHealth;
};

}  // namespace vexlo::localcloud
