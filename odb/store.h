// The object store: persistent records kept in one SQLite file, reachable from a root map, written by
// per-thread commits, compacted by pack.
//
// Design note
// -----------
// The file holds one table of rows (oid, class name, fields encoded with msgpack). Oid 1 is the root
// map. A field that holds a record stores the record's oid, so one record reachable from two places is
// one row and, after a restart, one object. Opening reads every row (in oid order) and builds the
// whole object graph in memory (eager loading); after that only pack, and the read-back of a failed
// commit, read the file again.
//
// A large list or map held directly by a field (more than codec::kChunkThreshold entries, none of
// them a list or map) is stored apart, in rows of a chunks table cut at content-defined boundaries;
// the record's row names the chunks in order (store_chunks.h). A commit of such a record writes only
// the chunks around what changed, found from the collection's change window (base/value.h) when the
// collection has tracked its changes since its chunks were loaded or committed, and otherwise by
// comparing its entries' stored forms with the committed chunks. A changed chunk overwrites its own
// row, so the record's row, which names the chunk ids, is written only when the list of ids changes.
// A commit plans only the chunks it replaces, compares the record's row with the committed one apart
// from the chunk ids, and changes the committed layout in place once it is on disk. So the bytes
// written, the values encoded and the work of a commit that appends to or changes one chunk do not
// grow with the collection; a commit that changes the number of chunks also moves the later chunks'
// places and rewrites the row that names the ids; without tracking, one pass of comparing does.
//
// Invariants (all guarded by storeMutex()):
//  1. A record's oid is non-zero exactly when the record has a row in the file and the connection's
//     table of live records maps that oid to it; oid 1 is the root map. Within one open store there is
//     at most one object per oid.
//  2. Every oid a committed row refers to has a row of its own: commit writes the new records (oid 0)
//     that its rows reach in the same SQLite transaction, and pack deletes only rows that no chain of
//     committed rows from the root reaches.
//  3. A commit is one SQLite transaction in WAL mode with synchronous=FULL: when commit() returns, the
//     rows are on disk (the WAL is fsynced); after a crash either all of its rows are there or none.
//     Inside a WriteScope the thread's commits are one commit, made when the scope finishes.
//  9. What is in memory of a record the store holds is its committed row, or a change its thread has
//     enrolled and not yet committed. A commit that fails puts every record it would have written back
//     to its committed row (reading back any record those rows refer to that is gone from memory), so
//     a failed write is never written later by another commit and never shows as if it had been made.
//  4. Each thread has its own enrolment set per open store. Marking a record (Record::markChanged,
//     through the change observer) enrols it in the marking thread's set; only that thread's commit
//     writes it.
//  5. The process holds an exclusive flock on "<file>.lock" for as long as the store is open, and the
//     connection keeps SQLite's EXCLUSIVE locking mode, so a second opener (another process, or a
//     second openStore in this one) is refused before it reads or writes the file.
//  6. An existing file is never written before it has passed the checks: SQLite header, application id,
//     format version, size, schema, and the decoding of every row and its chunks. A refused file is
//     left byte for byte as it was. A file of the previous format version that passed them is
//     upgraded in one transaction at opening; its records take the chunked form at their next commit. A new
//     store appears under its name only when fully initialised (built beside it, then linked into place).
//  7. A record whose row pack deleted while the object stays alive in memory (its holder changed but is
//     not yet committed) gets oid 0 again, so the holder's next commit writes it as a new record.
//  8. Every chunk a committed row names has a row in the chunks table, named by that row only; the
//     connection's chunk layout of a record (each chunk's id and data as stored with where it begins
//     in the collection, the body of each chunk reference, and the rest of the row's data) is exactly
//     what its committed row and chunks hold. A commit writes its new and changed chunks
//     (a changed chunk overwrites its own row in place, under its id) and deletes the chunks its rows
//     no longer name, all in its own transaction, and replaces the layouts only once it is on disk;
//     a row whose data equals the layout's copy is not written again. Pack deletes the chunks no
//     reachable row names.
//
// States of a thread's transaction, and what moves it:
//   idle      --Record::markChanged() of a stored record-->           active
//   active    --Connection::commit()-->                               writing
//   writing   --all rows and chunks written and the SQLite COMMIT
//               synced-->                                              idle (changed flags cleared,
//                                                                      chunk plans applied to the
//                                                                      layouts)
//   writing   --encoding or SQLite failure (rolled back, new oids
//               and chunk ids returned)-->                             idle (the enrolled records read
//                                                                      back from their committed rows,
//                                                                      invariant 9)
//   idle      --Connection::commit()-->                               idle (nothing is written)
//   active    --Connection::commit() inside a WriteScope-->           active (the commit is due)
//   active    --WriteScope::finish() with a commit due-->             writing
//
// Thread rule: storeMutex() is the one process-wide store lock. Every record reachable from a store,
// the root map, the live-record table and the SQLite connection are touched only with it held.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/mutex.h"
#include "base/record.h"

namespace domivo::odb {

// The one process-wide store lock. Held by the request thread while a handler runs and its answer is
// encoded, and briefly by the pack, messaging and mail threads for their own accesses; never across a
// network wait, and no thread waits on another thread while it holds it. Plain, not recursive: a
// function that runs under it is declared REQUIRES(odb::storeMutex()) and never takes it again (a
// second Lock() by its holder ends the process). The functions of this header that touch the store
// are declared REQUIRES of it, so the compiler (clang's -Wthread-safety) checks that every caller
// holds it: the caller takes it once, around everything it does with the store. The calls the
// compiler cannot see through (calls through a pointer or a method table) check it at run time
// (Mutex::AssertHeld).
Mutex& storeMutex();

class Database;
class SqliteDb;

// The process's one connection to the store file.
class Connection {
 public:
  virtual ~Connection() = default;
  // The root map. Read and changed only with storeMutex() held.
  virtual std::shared_ptr<PersistentMap> root() REQUIRES(storeMutex()) = 0;
  // Commits the calling thread's transaction: every record this thread marked changed since its last
  // commit, and every new record they reach, in one atomic step. Nothing enrolled: nothing written.
  // Throws IOError when the write fails, ValueError for a value that cannot be stored (nested deeper
  // than the stored form allows, or a record of another store); the records it would have written are
  // then back in their committed state (invariant 9). Inside a WriteScope it only makes the scope's
  // commit due and throws nothing.
  virtual void commit() REQUIRES(storeMutex()) = 0;
  virtual Database& database() = 0;
};

class Database {
 public:
  virtual ~Database() = default;
  // Discards unreachable records and superseded data and shrinks the file. Throws IOError.
  virtual void pack() REQUIRES(storeMutex()) = 0;
  // The SQLite connection, for the online copy (odb/backup.h).
  virtual SqliteDb& sqlite() REQUIRES(storeMutex()) = 0;
};

// The connection, opened on the first call on conf::current().databaseFile ("Creating ..." to standard
// output), after creating the file's folder when it is missing. On failure writes "Inside getConn() Method of
// DBConn..." and "kind ==> text" to standard output and returns nullptr; the next call tries again.
Connection* getConn() REQUIRES(storeMutex());
// The database kept by getConn(), or nullptr before the first successful getConn().
Database* getDB();
// Stand-alone packing of the configured store file ("DB File Packed...." to standard output). Errors
// go to standard output; the result says whether the store was packed.
bool packDB() REQUIRES(storeMutex());

// A request's writes as one commit. While a scope is open on a thread, Connection::commit() on that
// thread writes nothing and makes a commit due; finish() then commits, in one atomic step per store,
// everything the thread marked. So an operation that commits several times is on disk whole or not at
// all, and what it answers is known to be stored before it is sent. Scopes nest: an inner scope joins
// the outermost one, whose finish() writes. Used on one thread, which holds storeMutex() from the
// scope's opening to its finish.
class WriteScope {
 public:
  WriteScope() REQUIRES(storeMutex());
  // Finishes the scope when finish() was not called; a failure is then only put right (see finish()).
  ~WriteScope();
  WriteScope(const WriteScope&) = delete;
  WriteScope& operator=(const WriteScope&) = delete;

  // Makes the due commits and then runs the actions given to afterCommit(). False when a write failed:
  // the records it would have written are back in their committed state (invariant 9), the actions are
  // dropped, and *failure (when given) receives "kind ==> text". True for an inner scope.
  bool finish(std::string* failure = nullptr) REQUIRES(storeMutex());

 private:
  bool finished_ = false;
  bool ok_ = true;
};

// Runs action once the calling thread's changes are on disk: when its open WriteScope has finished
// with success (dropped when that write fails), or at once when no scope is open. For what must follow
// a stored change and never announce one that was not stored (change notices). The action runs with
// storeMutex() held (WriteScope::finish() requires it), so it may be declared REQUIRES of it.
void afterCommit(std::function<void()> action) REQUIRES(storeMutex());

// The service's start-up check of its store: opens the process connection (getConn(), which creates
// the folder of the store file when it is missing) and makes sure the store can be written. Throws
// IOError saying why it cannot be used (folder or file read-only, folder missing and not creatable,
// file in use or damaged).
void checkServiceStore() REQUIRES(storeMutex());

// Opens a store on an explicit file, creating it when missing (tests, benchmarks, the pack tool).
// Throws IOError when the file is not a store of this program, is damaged, or is in use.
std::unique_ptr<Connection> openStore(const std::string& path);
// Forgets the process connection so the next getConn() opens anew (tests only).
void resetConnectionForTesting();

}  // namespace domivo::odb
