/*
 * Loads every stored document row into an in-memory map at open, serves reads and prefix scans
 * from that map, and writes changes through to SQLite inside a transaction before mirroring them
 * in memory. One version counter, seeded from the newest update time and the persisted "version"
 * meta value, stamps commits. Callers take a version from nextVersion and hand it to apply, which
 * persists it with the changes.
 */
#include "document_store.h"

#include "timestamp.h"

namespace vexlo::localcloud {

Result<std::unique_ptr<DocumentStore>> DocumentStore::open(SqliteDb& db) {
  std::unique_ptr<DocumentStore> store(new DocumentStore(db));
  Statement st = db.prepare("SELECT path, fields, create_us, update_us FROM documents");
  while (st.step()) {
    Document doc;
    doc.path = st.text(0);
    doc.fields = Json::parse(st.text(1), nullptr, false);
    // A single row whose fields text is not JSON fails the whole open instead of loading a partial
    // store.
    if (doc.fields.is_discarded()) return makeError("Stored document does not parse: " + doc.path);
    doc.createMicros = st.integer(2);
    doc.updateMicros = st.integer(3);
    store->m_version = std::max(store->m_version, doc.updateMicros);
    store->m_docs.emplace(doc.path, std::move(doc));
  }
  // The meta value can exceed every row's update time, for instance after the newest documents
  // were deleted, so the larger of the two wins.
  if (auto v = db.meta("version")) store->m_version = std::max<std::int64_t>(store->m_version, std::stoll(*v));
  if (store->m_version == 0) {
    // A zero read time is "no version" to clients: start the clock at the wall time.
    store->m_version = wallClockMicros();
    if (auto s = db.setMeta("version", std::to_string(store->m_version)); !s) return makeError(s.error());
  }
  return store;
}

const Document* DocumentStore::get(const std::string& path) const {
  auto it = m_docs.find(path);
  return it == m_docs.end() ? nullptr : &it->second;
}

std::vector<const Document*> DocumentStore::scan(const std::string& prefix) const {
  std::vector<const Document*> out;
  // The map is sorted, so keys starting with prefix are contiguous from lower_bound, and the loop
  // stops at the first key that does not. The match is a plain string prefix, so "a/b" also picks
  // up "a/bc".
  for (auto it = m_docs.lower_bound(prefix); it != m_docs.end() && it->first.compare(0, prefix.size(), prefix) == 0;
       ++it) {
    out.push_back(&it->second);
  }
  return out;
}

std::int64_t DocumentStore::nextVersion(std::int64_t wallMicros) {
  // Example: with m_version 500 and a wall clock of 400 the result is 501; with a wall clock of
  // 900 it is 900.
  m_version = std::max(wallMicros, m_version + 1);
  return m_version;
}

Status DocumentStore::apply(const std::vector<DocumentChange>& changes, std::int64_t version) {
  Transaction tx(m_db);
  if (auto s = tx.begun(); !s) return s;
  for (const auto& [path, after] : changes) {
    Status s = after ? m_db.prepare(
                               "INSERT INTO documents(path, fields, create_us, update_us) VALUES(?1, ?2, ?3, ?4) "
                               "ON CONFLICT(path) DO UPDATE SET fields = excluded.fields, "
                               "create_us = excluded.create_us, update_us = excluded.update_us")
                           .bind(1, path)
                           .bind(2, after->fields.dump())
                           .bind(3, after->createMicros)
                           .bind(4, after->updateMicros)
                           .run()
                     : m_db.prepare("DELETE FROM documents WHERE path = ?1").bind(1, path).run();
    if (!s) return s;
  }
  if (auto s = m_db.setMeta("version", std::to_string(version)); !s) return s;
  if (auto s = tx.commit(); !s) return s;
  // The map changes only after the commit succeeded, so any early return above leaves the
  // in-memory documents untouched.
  for (const auto& [path, after] : changes) {
    if (after) {
      m_docs[path] = *after;
    } else {
      m_docs.erase(path);
    }
  }
  return okStatus();
}

}  // namespace vexlo::localcloud
