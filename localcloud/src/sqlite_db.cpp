#include "sqlite_db.h"

#include <sqlite3.h>

namespace vexlo::localcloud {

namespace {
// Every statement uses IF NOT EXISTS, so it can run on each open. Existing tables keep their
// columns and are upgraded separately.
const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS documents(path TEXT PRIMARY KEY, fields TEXT NOT NULL,
  create_us INTEGER NOT NULL, update_us INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS users(uid TEXT PRIMARY KEY, email TEXT NOT NULL UNIQUE, password_hash TEXT NOT NULL,
  email_verified INTEGER NOT NULL, display_name TEXT NOT NULL DEFAULT '', created_ms INTEGER NOT NULL,
  last_login_ms INTEGER NOT NULL, valid_since_s INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS refresh_tokens(token_hash TEXT PRIMARY KEY, uid TEXT NOT NULL,
  revoked INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS oob_codes(code TEXT PRIMARY KEY, email TEXT NOT NULL, uid TEXT NOT NULL,
  request_type TEXT NOT NULL, link TEXT NOT NULL, created_ms INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS objects(bucket TEXT NOT NULL, name TEXT NOT NULL, blob TEXT NOT NULL,
  content_type TEXT NOT NULL, size INTEGER NOT NULL, sha256 TEXT NOT NULL, token TEXT NOT NULL,
  generation TEXT NOT NULL, created_us INTEGER NOT NULL, updated_us INTEGER NOT NULL, custom TEXT NOT NULL,
  PRIMARY KEY(bucket, name));
)sql";

// Databases from earlier versions are brought up to the schema column by column.
bool hasColumn(SqliteDb& db, const std::string& table, const std::string& column) {
  // Column 1 of table_info is the column name. The table name is pasted into the SQL; the callers
  // here pass literals.
  for (Statement st = db.prepare("PRAGMA table_info(" + table + ")"); st.step();) {
    if (st.text(1) == column) return true;
  }
  return false;
}
}  // namespace

Statement::Statement(Statement&& other) noexcept
    : m_db(other.m_db), m_stmt(other.m_stmt), m_failure(other.m_failure), m_lastRc(other.m_lastRc) {
  // The moved-from statement no longer owns the handle, so its destructor will not finalize it;
  // move assignment is deleted.
  other.m_stmt = nullptr;
}

Statement::~Statement() {
  if (m_stmt) sqlite3_finalize(m_stmt);
}

Statement& Statement::bind(int index, const std::string& text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string may go away after binding. A
  // statement whose prepare failed ignores binds, and run reports the error.
  if (m_stmt) sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  return *this;
}

Statement& Statement::bind(int index, std::int64_t value) {
  if (m_stmt) sqlite3_bind_int64(m_stmt, index, value);
  return *this;
}

bool Statement::step() {
  if (!m_stmt) return false;
  // After the last row, m_lastRc holds SQLITE_DONE or the error code that run inspects.
  m_lastRc = sqlite3_step(m_stmt);
  return m_lastRc == SQLITE_ROW;
}

Status Statement::run() {
  // prepare already recorded the code, so here only the connection's message is reported.
  if (!m_stmt) return makeError(std::string("Failed to prepare statement: ") + sqlite3_errmsg(m_db));
  while (step()) {
  }
  if (m_lastRc != SQLITE_DONE) {
    if (m_failure && *m_failure == 0) *m_failure = m_lastRc;
    return makeError(std::string("Database write failed: ") + sqlite3_errmsg(m_db));
  }
  return okStatus();
}

std::string Statement::text(int column) const {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
  // NULL gives an empty string. The byte count keeps embedded NUL characters.
  return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column))) : std::string();
}

std::int64_t Statement::integer(int column) const { return sqlite3_column_int64(m_stmt, column); }

bool Statement::isNull(int column) const { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }

Result<std::unique_ptr<SqliteDb>> SqliteDb::open(const std::filesystem::path& file) {
  // Every refusal names the file and leaves it as it is: nothing here may empty a user's data.
  const auto refuse = [&file](const std::string& why) {
    return makeError("Cannot use the local cloud's database " + file.string() + ": " + why);
  };
  sqlite3* raw = nullptr;
  // NOMUTEX leaves all locking to the caller.
  if (sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK) {
    // SQLite can return a handle even when opening fails, so it is closed; a null handle is
    // harmless to close.
    std::string message = raw ? sqlite3_errmsg(raw) : "out of memory";
    sqlite3_close(raw);
    return refuse(message);
  }
  std::unique_ptr<SqliteDb> db(new SqliteDb(raw, file));
  // A locked database is retried for up to 5 s before a statement fails with SQLITE_BUSY.
  sqlite3_busy_timeout(raw, 5000);
  // The first read finds a file that is not a database; quick_check finds a damaged one. The
  // statements end before the journal mode changes, which no open read may span.
  std::int64_t version = 0;
  {
    Statement check = db->prepare("PRAGMA quick_check");
    // The first step fails on a file that is not a database.
    if (!check.step()) return refuse(std::string(sqlite3_errmsg(raw)) + " (move it away to start empty)");
    if (const std::string verdict = check.text(0); verdict != "ok") {
      return refuse("it is damaged (" + verdict + "); move it away to start empty, or restore a copy");
    }
  }
  {
    Statement versionQuery = db->prepare("PRAGMA user_version");
    if (versionQuery.step()) version = versionQuery.integer(0);
  }
  if (version > kSchemaVersion) {
    return refuse("it was written by a newer version (schema " + std::to_string(version) + ", this one knows " +
                  std::to_string(kSchemaVersion) + ")");
  }
  for (const char* pragma : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL", "PRAGMA foreign_keys=ON"}) {
    if (auto s = db->exec(pragma); !s) return refuse(s.error());
  }
  // Tables missing from older files are created; the columns they lack are added below.
  if (auto s = db->exec(kSchema); !s) return refuse(s.error());
  // Databases from before the object digest column was named for what it holds.
  if (hasColumn(*db, "objects", "md5")) {
    // A rename keeps the stored digests.
    if (auto s = db->exec("ALTER TABLE objects RENAME COLUMN md5 TO sha256"); !s) return refuse(s.error());
  }
  // Databases from before a revoked refresh token was kept to answer TOKEN_EXPIRED.
  if (!hasColumn(*db, "refresh_tokens", "revoked")) {
    if (auto s = db->exec("ALTER TABLE refresh_tokens ADD COLUMN revoked INTEGER NOT NULL DEFAULT 0"); !s) {
      return refuse(s.error());
    }
  }
  // Raised only after every upgrade step succeeded, so an interrupted upgrade is redone on the
  // next open.
  if (version < kSchemaVersion) {
    if (auto s = db->exec("PRAGMA user_version=" + std::to_string(kSchemaVersion)); !s) return refuse(s.error());
  }
  return db;
}

WriteFailure SqliteDb::takeFailure() {
  // Example: SQLITE_IOERR_WRITE (778) & 0xff is 10, SQLITE_IOERR, so it maps to Unwritable.
  const int code = m_failure & 0xff;  // the primary code of an extended one
  m_failure = 0;
  switch (code) {
    case SQLITE_OK:
      return WriteFailure::None;
    case SQLITE_FULL:
      return WriteFailure::DiskFull;
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_IOERR:
      return WriteFailure::Unwritable;
    default:
      return WriteFailure::Other;
  }
}

void SqliteDb::rollbackIfOpen() {
  // Autocommit off means a transaction is still open.
  if (!sqlite3_get_autocommit(m_db)) (void)exec("ROLLBACK");
}

SqliteDb::~SqliteDb() { sqlite3_close(m_db); }

Status SqliteDb::exec(const std::string& sql) {
  char* err = nullptr;
  // sqlite3_exec runs every statement in the text, which is how the whole schema is applied in one
  // call.
  if (const int rc = sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &err); rc != SQLITE_OK) {
    if (m_failure == 0) m_failure = rc;
    std::string message = err ? err : "unknown error";
    sqlite3_free(err);
    return makeError("Database error: " + message);
  }
  return okStatus();
}

Statement SqliteDb::prepare(const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  if (const int rc = sqlite3_prepare_v2(m_db, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr);
      rc != SQLITE_OK) {
    if (m_failure == 0) m_failure = rc;
    stmt = nullptr;
  }
  // A failed prepare yields a Statement with a null handle, so the error reaches the caller
  // through run or step.
  return Statement(m_db, stmt, &m_failure);
}

std::optional<std::string> SqliteDb::meta(const std::string& key) {
  Statement st = prepare("SELECT value FROM meta WHERE key = ?1");
  st.bind(1, key);
  if (st.step()) return st.text(0);
  return std::nullopt;
}

Status SqliteDb::setMeta(const std::string& key, const std::string& value) {
  // Inserts the key, or replaces its value if the key already exists.
  return prepare("INSERT INTO meta(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value")
      .bind(1, key)
      .bind(2, value)
      .run();
}

}  // namespace vexlo::localcloud
