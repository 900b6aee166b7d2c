// The store file on disk: its identity (SQLite header, application id, format version), its exclusive
// lock, and the creation of a new empty store.
//
// Stored format, version 2 (PRAGMA user_version):
//   table records(oid INTEGER PRIMARY KEY, class TEXT NOT NULL, data BLOB NOT NULL)
//   data = the record's fields encoded by store_codec.h; oid 1 is the root map.
//   table chunks(id INTEGER PRIMARY KEY, data BLOB NOT NULL)
//   data = one chunk of a large collection (store_codec.h); each chunk belongs to one field of one
//   record row, which names it.
//   The database is always in WAL journal mode; PRAGMA application_id marks it as ours.
// Version 1 had no chunks table. A version-1 file is read as it is and upgraded (the empty table
// added, the version raised) in one transaction once it has passed every check.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace domivo::odb {

inline constexpr uint32_t kStoreApplicationId = 0x446d766f;  // "Dmvo"
inline constexpr uint32_t kStoreFormatVersion = 2;
inline constexpr char kChunksTableSchema[] =
    "CREATE TABLE chunks(id INTEGER PRIMARY KEY, data BLOB NOT NULL)";
inline constexpr int64_t kRootOid = 1;

// An exclusive advisory lock (flock) on "<store path>.lock", held while the object lives. The lock
// file is separate from the store so that nothing of ours opens the store file before the lock is
// held (closing a descriptor of the store file would drop SQLite's own POSIX locks).
class StoreFileLock {
 public:
  // Throws IOError when the lock file cannot be made or another opener holds the lock.
  explicit StoreFileLock(const std::string& storePath);
  ~StoreFileLock();
  StoreFileLock(const StoreFileLock&) = delete;
  StoreFileLock& operator=(const StoreFileLock&) = delete;

 private:
  int fd_ = -1;
};

bool storeFileExists(const std::string& path);

// Checks an existing file before SQLite sees it, from its raw bytes: long enough, the SQLite magic, our
// application id, a format version this program reads, WAL mode, a sane page size, and (when no WAL
// beside it holds data) a size that covers every page the header counts. Throws IOError naming the
// fault. Reads only.
void checkStoreFileHeader(const std::string& path);

// Makes a new store holding only the root row (class rootClass, fields rootData) at path, which must
// not exist: builds it as "<path>.creating", syncs it, and links it into place, so that a crash never
// leaves a half-made store under the real name. REQUIRES: the StoreFileLock of path held.
void createStoreFile(const std::string& path, std::string_view rootClass, std::string_view rootData);

}  // namespace domivo::odb
