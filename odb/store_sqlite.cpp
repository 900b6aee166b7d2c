/*
 * Wraps one SQLite connection and its prepared statements, turning SQLite error codes into IOError
 * that names the store file. A statement is bound, stepped while step() returns true, its columns
 * read after each such step, then reset for the next use. Statements keep a reference to their
 * SqliteDb for error reports, so it must outlive them.
 */
#include "odb/store_sqlite.h"

#include <sqlite3.h>

#include "base/errors.h"

namespace domivo::odb {

SqliteDb::SqliteDb(const std::string& path, bool create) : path_(path) {
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
  if (create) flags |= SQLITE_OPEN_CREATE;
  int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite usually hands back a handle even when opening fails. Its message must be copied
    // before the close frees it, and the close must happen here because a throwing constructor
    // never reaches the destructor.
    std::string text = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    sqlite3_close_v2(db_);
    db_ = nullptr;
    throw IOError("cannot open store file " + path + ": " + text);
  }
}

SqliteDb::~SqliteDb() { sqlite3_close_v2(db_); }

void SqliteDb::fail(const std::string& what) const {
  throw IOError("store file " + path_ + ": " + what + ": " + sqlite3_errmsg(db_));
}

void SqliteDb::exec(const std::string& sql) {
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) fail(sql);
}

// No row and a NULL first column both give "". The text is copied because the statement that owns
// it ends on return.
std::string SqliteDb::queryText(const std::string& sql) {
  SqliteStmt stmt(*this, sql);
  if (!stmt.step()) return "";
  return std::string(stmt.columnText(0));
}

void SqliteDb::setCheckpointOnClose(bool enabled) {
  int ignored = 0;
  // The option switches checkpoints off, hence the inversion: enabled true passes 0.
  sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, enabled ? 0 : 1, &ignored);
}

bool SqliteDb::inTransaction() const { return sqlite3_get_autocommit(db_) == 0; }

bool SqliteDb::readOnly() const { return sqlite3_db_readonly(db_, "main") == 1; }

SqliteStmt::SqliteStmt(SqliteDb& db, const std::string& sql) : db_(db) {
  if (sqlite3_prepare_v2(db.handle(), sql.c_str(), static_cast<int>(sql.size()), &stmt_, nullptr) !=
      SQLITE_OK)
    db.fail(sql);
}

SqliteStmt::~SqliteStmt() { sqlite3_finalize(stmt_); }

void SqliteStmt::bindInt64(int index, int64_t v) {
  if (sqlite3_bind_int64(stmt_, index, v) != SQLITE_OK) db_.fail("bind");
}

void SqliteStmt::bindText(int index, std::string_view v) {
  // SQLITE_STATIC makes SQLite keep the pointer without copying, so the caller's bytes must stay
  // alive and unchanged until reset() or a new binding.
  if (sqlite3_bind_text(stmt_, index, v.data(), static_cast<int>(v.size()), SQLITE_STATIC) != SQLITE_OK)
    db_.fail("bind");
}

void SqliteStmt::bindBlob(int index, std::string_view v) {
  if (sqlite3_bind_blob(stmt_, index, v.data(), static_cast<int>(v.size()), SQLITE_STATIC) != SQLITE_OK)
    db_.fail("bind");
}

bool SqliteStmt::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Reset before throwing so that the statement is usable again by the next commit.
  std::string message = "store file " + db_.path() + ": " + sqlite3_errmsg(db_.handle());
  sqlite3_reset(stmt_);
  throw IOError(message);
}

void SqliteStmt::reset() {
  sqlite3_reset(stmt_);
  // sqlite3_reset alone keeps the bindings; clearing them drops pointers to callers' bytes and
  // leaves each parameter NULL.
  sqlite3_clear_bindings(stmt_);
}

int64_t SqliteStmt::columnInt64(int col) const { return sqlite3_column_int64(stmt_, col); }

std::string_view SqliteStmt::columnText(int col) const {
  auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
  // The view lasts only until the next step, reset or finalize.
  return p ? std::string_view(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, col))) : std::string_view();
}

std::string_view SqliteStmt::columnBlob(int col) const {
  auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, col));
  return p ? std::string_view(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, col))) : std::string_view();
}

}  // namespace domivo::odb
