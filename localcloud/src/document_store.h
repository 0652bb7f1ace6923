#pragma once
// All documents in memory, written through to SQLite, with the version clock
// that stamps commits and read times (monotonic, persisted across restarts).

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"
#include "document.h"
#include "sqlite_db.h"

namespace vexlo::localcloud {

using DocumentChange = std::pair<std::string, std::optional<Document>>;  // path, state after (nullopt: deleted)

class DocumentStore {
 public:
  static Result<std::unique_ptr<DocumentStore>> open(SqliteDb& db);

  const Document* get(const std::string& path) const;
  std::vector<const Document*> scan(const std::string& prefix) const;
  // The latest version handed out; read times never go below it.
  std::int64_t currentVersion() const { return m_version; }
  // A new version strictly above every earlier one, even if the wall clock stepped back.
  std::int64_t nextVersion(std::int64_t wallMicros);
  Status apply(const std::vector<DocumentChange>& changes, std::int64_t version);

 private:
  explicit DocumentStore(SqliteDb& db) : m_db(db) {}
  SqliteDb& m_db;
  std::map<std::string, Document> m_docs;
  std::int64_t m_version = 0;
};

}  // namespace vexlo::localcloud
