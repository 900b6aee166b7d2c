// A thin adapter over the SQLite C API for the object store: a connection and prepared statements
// that turn every SQLite failure into an IOError naming the file. Nothing above this file sees a
// SQLite type or result code.
//
// Thread rule: an SqliteDb and its statements are used by one thread at a time (the store holds
// storeMutex() around every use).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace domivo::odb {

class SqliteDb {
 public:
  // Opens path read-write; with create, makes the file when missing. Throws IOError.
  SqliteDb(const std::string& path, bool create);
  ~SqliteDb();
  SqliteDb(const SqliteDb&) = delete;
  SqliteDb& operator=(const SqliteDb&) = delete;

  // Runs one or more statements that return no rows we need. Throws IOError.
  void exec(const std::string& sql);
  // The first column of the first row of a one-row query, as text ("" when no row).
  std::string queryText(const std::string& sql);
  // Whether closing the connection checkpoints the WAL into the database file.
  void setCheckpointOnClose(bool enabled);
  bool inTransaction() const;
  // Whether SQLite opened the file read-only (it does so silently when the file may not be written).
  bool readOnly() const;

  [[noreturn]] void fail(const std::string& what) const;
  sqlite3* handle() const { return db_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  sqlite3* db_ = nullptr;
};

class SqliteStmt {
 public:
  SqliteStmt(SqliteDb& db, const std::string& sql);
  ~SqliteStmt();
  SqliteStmt(const SqliteStmt&) = delete;
  SqliteStmt& operator=(const SqliteStmt&) = delete;

  void bindInt64(int index, int64_t v);
  void bindText(int index, std::string_view v);
  void bindBlob(int index, std::string_view v);
  // Steps once: true with a row ready, false when done. Throws IOError.
  bool step();
  // Resets for the next use and clears the bindings.
  void reset();

  int64_t columnInt64(int col) const;
  // Views into SQLite's buffer, valid until the next step() or reset().
  std::string_view columnText(int col) const;
  std::string_view columnBlob(int col) const;

 private:
  SqliteDb& db_;
  sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace domivo::odb
