#pragma once
// A thin RAII layer over SQLite (WAL mode). Not thread-safe: the caller holds
// the cloud state's lock.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"

struct sqlite3;
struct sqlite3_stmt;

namespace vexlo::localcloud {

class Statement {
 public:
  Statement(sqlite3* db, sqlite3_stmt* stmt) : m_db(db), m_stmt(stmt) {}
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&&) = delete;
  ~Statement();

  Statement& bind(int index, const std::string& text);
  Statement& bind(int index, std::int64_t value);
  // true while a row is available.
  bool step();
  Status run();  // steps to completion
  std::string text(int column) const;
  std::int64_t integer(int column) const;
  bool isNull(int column) const;

 private:
  sqlite3* m_db;
  sqlite3_stmt* m_stmt;
  int m_lastRc = 0;
};

class SqliteDb {
 public:
  static Result<std::unique_ptr<SqliteDb>> open(const std::filesystem::path& file);
  ~SqliteDb();

  Status exec(const std::string& sql);
  Statement prepare(const std::string& sql);
  std::optional<std::string> meta(const std::string& key);
  Status setMeta(const std::string& key, const std::string& value);

 private:
  explicit SqliteDb(sqlite3* db) : m_db(db) {}
  sqlite3* m_db;
};

// Commits on commit(), rolls back otherwise.
class Transaction {
 public:
  explicit Transaction(SqliteDb& db) : m_db(db) { m_open = m_db.exec("BEGIN IMMEDIATE").ok(); }
  ~Transaction() {
    if (m_open) (void)m_db.exec("ROLLBACK");
  }
  Status commit() {
    if (!m_open) return makeError("transaction not open");
    m_open = false;
    return m_db.exec("COMMIT");
  }

 private:
  SqliteDb& m_db;
  bool m_open = false;
};

}  // namespace vexlo::localcloud
