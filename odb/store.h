// The object store: persistent records kept in one SQLite file, reachable from a root map, written by
// per-thread commits, compacted by pack.
//
// (The store's numbered design note — invariants and transaction states — goes here.)
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "base/record.h"

namespace domivo::odb {

class Database;

// The process's one connection to the store file.
class Connection {
 public:
  virtual ~Connection() = default;
  // The root map. REQUIRES: storeMutex() held while reading or changing it.
  virtual std::shared_ptr<PersistentMap> root() = 0;
  // Commits the calling thread's transaction: every record this thread marked changed since its last
  // commit, and every new record they reach, in one atomic step. Nothing enrolled: nothing written.
  // Throws IOError when the write fails; the records then stay enrolled for the next commit.
  // REQUIRES: storeMutex() held.
  virtual void commit() = 0;
  virtual Database& database() = 0;
};

class Database {
 public:
  virtual ~Database() = default;
  // Discards unreachable records and superseded data and shrinks the file. Throws IOError.
  // REQUIRES: storeMutex() held.
  virtual void pack() = 0;
};

// The one process-wide store lock. Held by the request thread while a handler runs, and briefly by the
// pack, messaging and mail threads for their own accesses; never across a network wait. Recursive, so
// that a helper called under the lock may take it again.
std::recursive_mutex& storeMutex();

// The connection, opened on the first call on conf::current().databaseFile ("Creating ..." to standard
// output). On failure writes "Inside getConn() Method of DBConn..." and "kind ==> text" to standard
// output and returns nullptr; the next call tries again.
Connection* getConn();
// The database kept by getConn(), or nullptr before the first successful getConn().
Database* getDB();
// Stand-alone packing of the configured store file ("DB File Packed...." to standard output).
void packDB();

// Opens a store on an explicit file (tests, benchmarks, the pack tool). Throws IOError.
std::unique_ptr<Connection> openStore(const std::string& path);
// Forgets the process connection so the next getConn() opens anew (tests only).
void resetConnectionForTesting();

}  // namespace domivo::odb
