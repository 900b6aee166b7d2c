/*
 * Guards, checks and creates the SQLite database file with plain system calls. The lock is taken
 * on a sibling file before the store itself is touched; after that an existing store has its raw
 * header checked, or a new one is built under a temporary name and linked into place. Failures are
 * thrown as IOError, and descriptors are closed on those paths too.
 */
#include "odb/store_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "base/errors.h"
#include "odb/store_sqlite.h"

namespace domivo::odb {
namespace {

constexpr char kLockSuffix[] = ".lock";
constexpr char kCreatingSuffix[] = ".creating";
constexpr char kSqliteMagic[] = "SQLite format 3";  // followed by a NUL, 16 bytes in all
constexpr size_t kHeaderSize = 100;

// Reads errno at the moment of the call, so use it before another system call can overwrite the
// value.
std::string errnoText() { return std::strerror(errno); }

// Bytes 00 00 10 00 give 4096. Each byte is widened first because shifting a plain int left by 24
// could reach its sign bit.
uint32_t bigEndian32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// Closes fd on scope exit.
struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

// fsync flushes what was written through other descriptors too, so a fresh read-only one is
// enough, for a file or a directory.
void syncPath(const std::string& path, int flags) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) throw IOError("cannot open " + path + " to sync it: " + errnoText());
  FdCloser closer{fd};
  if (::fsync(fd) != 0) throw IOError("cannot sync " + path + ": " + errnoText());
}

// "store.db" gives ".", "/store.db" gives "/", and "/var/store.db" gives "/var".
std::string directoryOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

void removeIfPresent(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT)
    throw IOError("cannot remove " + path + ": " + errnoText());
}

}  // namespace

StoreFileLock::StoreFileLock(const std::string& storePath) {
  std::string lockPath = storePath + kLockSuffix;
  // O_CLOEXEC keeps a program started by this process from inheriting the descriptor, and with it
  // the lock.
  fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) throw IOError("cannot open lock file " + lockPath + ": " + errnoText());
  int rc;
  do {
    // LOCK_NB makes a held lock fail at once instead of waiting; only an interrupting signal
    // causes another try.
    rc = ::flock(fd_, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    // The destructor does not run when the constructor throws, so the descriptor is closed here,
    // with errno saved before close() can change it.
    int err = errno;
    ::close(fd_);
    fd_ = -1;
    if (err == EWOULDBLOCK) throw IOError("store file " + storePath + " is in use by another process");
    throw IOError("cannot lock " + lockPath + ": " + std::strerror(err));
  }
}

StoreFileLock::~StoreFileLock() {
  if (fd_ >= 0) ::close(fd_);  // releases the flock
}

bool storeFileExists(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) return true;
  // Only a missing name counts as absent. Other errors, such as a denied directory, throw, so that
  // they are not mistaken for a store yet to be created.
  if (errno == ENOENT) return false;
  throw IOError("cannot examine store file " + path + ": " + errnoText());
}

void checkStoreFileHeader(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw IOError("cannot open store file " + path + ": " + errnoText());
  FdCloser closer{fd};
  struct stat st;
  if (::fstat(fd, &st) != 0) throw IOError("cannot examine store file " + path + ": " + errnoText());
  if (!S_ISREG(st.st_mode)) throw IOError(path + " is not a regular file");
  std::array<unsigned char, kHeaderSize> h{};
  ssize_t got = ::pread(fd, h.data(), h.size(), 0);
  if (got < 0) throw IOError("cannot read store file " + path + ": " + errnoText());
  const std::string notOurs = path + " is not a store file of this program";
  // An empty or truncated file fails on length; the 16 bytes compared include the literal's
  // closing NUL.
  if (static_cast<size_t>(got) < kHeaderSize || std::memcmp(h.data(), kSqliteMagic, 16) != 0)
    throw IOError(notOurs);
  if (bigEndian32(&h[68]) != kStoreApplicationId) throw IOError(notOurs);
  uint32_t version = bigEndian32(&h[60]);
  if (version == 0 || version > kStoreFormatVersion)
    throw IOError("store file " + path + " has format version " + std::to_string(version) +
                  ", this program reads version " + std::to_string(kStoreFormatVersion));
  // These are SQLite's write and read versions: 2 means WAL, 1 a rollback journal.
  if (h[18] != 2 || h[19] != 2) throw IOError("store file " + path + " is damaged (journal mode)");
  // Bytes 10 00 give 4096. The largest size, 65536, does not fit in 16 bits and is stored as 1.
  uint32_t pageSize = (uint32_t{h[16]} << 8) | h[17];
  if (pageSize == 1) pageSize = 65536;
  // A power of two shares no bit with its predecessor: 4096 & 4095 is 0, but 1000 & 999 is 992.
  if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0)
    throw IOError("store file " + path + " is damaged (page size)");

  // The header's page count is reliable only when no WAL holds newer pages (a crash in the middle of
  // a checkpoint can leave the file shorter than the count; the WAL then restores it).
  struct stat walStat;
  bool walHasData = ::stat((path + "-wal").c_str(), &walStat) == 0 && walStat.st_size > 0;
  uint32_t pages = bigEndian32(&h[28]);
  // SQLite vouches for the page count only while the change counter at 24 equals the copy at 92
  // made when the count was written.
  bool countValid = bigEndian32(&h[24]) == bigEndian32(&h[92]) && pages != 0;
  // Ten pages of 4096 need at least 40960 bytes; a longer file passes. The product is taken in 64
  // bits so that it cannot wrap.
  if (!walHasData && countValid && static_cast<uint64_t>(st.st_size) < uint64_t{pages} * pageSize)
    throw IOError("store file " + path + " is damaged (shorter than its header says)");
}

void createStoreFile(const std::string& path, std::string_view rootClass, std::string_view rootData) {
  const std::string temp = path + kCreatingSuffix;
  // Left over from a creation that crashed: never a store yet, so it goes.
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) removeIfPresent(temp + suffix);
  {
    SqliteDb db(temp, /*create=*/true);
    // The page size must be set before the first table is written and before WAL mode, which fixes
    // it.
    db.exec("PRAGMA page_size=4096; PRAGMA application_id=" + std::to_string(kStoreApplicationId) +
            "; PRAGMA user_version=" + std::to_string(kStoreFormatVersion) + ";");
    db.exec(
        "BEGIN; CREATE TABLE records(oid INTEGER PRIMARY KEY, class TEXT NOT NULL, data BLOB NOT NULL); " +
        std::string(kChunksTableSchema) + ";");
    SqliteStmt insert(db, "INSERT INTO records(oid, class, data) VALUES(?1, ?2, ?3)");
    insert.bindInt64(1, kRootOid);
    insert.bindText(2, rootClass);
    insert.bindBlob(3, rootData);
    insert.step();
    insert.reset();
    db.exec("COMMIT");
    // WAL mode is recorded in the file header; closing checkpoints and removes the WAL.
    if (db.queryText("PRAGMA journal_mode=WAL") != "wal") db.fail("cannot enter WAL mode");
  }
  // Only the main file is synced and linked, so the connection must be closed by now, with the WAL
  // folded into it.
  syncPath(temp, O_RDONLY);
  // link() refuses to replace an existing name, so a file that appeared meanwhile is never clobbered.
  if (::link(temp.c_str(), path.c_str()) != 0) {
    // Taken before the cleanup, whose unlink could replace errno.
    std::string text = errnoText();
    removeIfPresent(temp);
    throw IOError("cannot create store file " + path + ": " + text);
  }
  removeIfPresent(temp);
  // The new name lives in the directory, which needs its own sync for the name to survive a power
  // loss.
  syncPath(directoryOf(path), O_RDONLY | O_DIRECTORY);
}

}  // namespace domivo::odb
