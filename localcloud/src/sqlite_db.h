#pragma once
// A thin RAII layer over SQLite (WAL mode). Not thread-safe: the caller holds
// the cloud state's lock.
//
// Durability: journal_mode=WAL with synchronous=FULL. In WAL mode every
// commit appends to the -wal file before COMMIT returns, so even NORMAL keeps
// a committed write through a kill -9 of this process (the bytes are in the
// OS); FULL also syncs the WAL to the disk at each commit, so a write the
// server has acknowledged survives a power cut or an OS crash as well, which
// is how laptops that run this for weeks really stop. The price is one fsync
// per commit, small next to what the clients write.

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
  // failure, when given and still 0, receives the result code of a step that fails.
  Statement(sqlite3* db, sqlite3_stmt* stmt, int* failure = nullptr) : m_db(db), m_stmt(stmt), m_failure(failure) {}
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
  int* m_failure;
  int m_lastRc = 0;
};

// Why the last statement could not write: the disk is full, or the data
// folder or file cannot be written (read-only mount, permissions, I/O error).
enum class WriteFailure { None, DiskFull, Unwritable, Other };

class SqliteDb {
 public:
  // The schema this build writes (PRAGMA user_version). Older files are
  // upgraded in place; a file from a newer build, a damaged one or one that is
  // not a database is refused with a message naming it and left untouched.
  static constexpr int kSchemaVersion = 1;

  static Result<std::unique_ptr<SqliteDb>> open(const std::filesystem::path& file);
  ~SqliteDb();

  Status exec(const std::string& sql);
  Statement prepare(const std::string& sql);
  std::optional<std::string> meta(const std::string& key);
  Status setMeta(const std::string& key, const std::string& value);
  // Why the first statement that failed since the last take failed; the record is cleared.
  WriteFailure takeFailure();
  // Ends a transaction that a failed COMMIT left open, so later writes can
  // start their own once the cause is gone.
  void rollbackIfOpen();
  const std::filesystem::path& file() const { return m_file; }

 private:
  SqliteDb(sqlite3* db, std::filesystem::path file) : m_db(db), m_file(std::move(file)) {}
  sqlite3* m_db;
  std::filesystem::path m_file;
  int m_failure = 0;  // result code of the first failed statement since the last take, else 0
};

// Commits on commit(), rolls back otherwise.
class Transaction {
 public:
  explicit Transaction(SqliteDb& db) : m_db(db) {
    auto begun = m_db.exec("BEGIN IMMEDIATE");
    m_open = begun.ok();
    if (!m_open) m_beginError = begun.error();
  }
  // Statements run outside a transaction would each commit alone: check this first.
  Status begun() const { return m_open ? okStatus() : makeError(m_beginError); }
  ~Transaction() {
    // SQLite may have rolled back already (a full disk does): only an open transaction is ended.
    if (m_open) m_db.rollbackIfOpen();
  }
  Status commit() {
    if (!m_open) return makeError("transaction not open");
    m_open = false;
    Status s = m_db.exec("COMMIT");
    if (!s) m_db.rollbackIfOpen();
    return s;
  }

 private:
  SqliteDb& m_db;
  bool m_open = false;
  std::string m_beginError;
};

}  // namespace vexlo::localcloud
