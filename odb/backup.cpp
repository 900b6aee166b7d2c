#include "odb/backup.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <set>

#include "base/clock.h"
#include "base/errors.h"
#include "base/stop_wait.h"
#include "odb/store_file.h"
#include "odb/store_sqlite.h"

namespace domivo::odb {
namespace fs = std::filesystem;
namespace {

// Between two steps the copy pauses this long, so that a request waiting for the store lock gets it
// (a plain mutex does not hand itself over to a waiter when its holder takes it again at once).
constexpr auto kStepPause = std::chrono::milliseconds(1);
// How many steps' pages reach the file between two syncs of the copy (about 8 MB of 4 KB pages at 64
// pages a step).
constexpr long kStepsPerSync = 32;

std::string errnoText() { return std::strerror(errno); }

void removeQuietly(const std::string& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

// Makes dest as an empty file of mode 0600, so that SQLite (which gives its journal the mode of the
// database file) never makes a file another user can read.
void createPrivateFile(const std::string& dest) {
  int fd = ::open(dest.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw IOError("cannot create the backup file " + dest + ": " + errnoText());
  ::fchmod(fd, 0600);  // whatever the umask
  ::close(fd);
}

void syncFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw IOError("cannot open " + path + " to sync it: " + errnoText());
  int rc = ::fsync(fd);
  ::close(fd);
  if (rc != 0) throw IOError("cannot sync " + path + ": " + errnoText());
}

// The days since 1970-01-01 of a YYYYMMDD date.
long daysOf(int day) {
  std::tm tm{};
  tm.tm_year = day / 10000 - 1900;
  tm.tm_mon = day / 100 % 100 - 1;
  tm.tm_mday = day % 100;
  return static_cast<long>(::timegm(&tm) / 86400);
}

// Steps a backup object, each step under the store lock. Owns the object until it is finished.
class OnlineCopy {
 public:
  explicit OnlineCopy(SqliteDb& dest) : dest_(dest) {}

  void run(const std::stop_token& stop, int pagesPerStep) EXCLUDES(storeMutex()) {
    const int syncFd = ::open(dest_.path().c_str(), O_RDONLY | O_CLOEXEC);
    if (syncFd < 0) throw IOError("cannot open " + dest_.path() + ": " + errnoText());
    struct Closer {
      int fd;
      ~Closer() { ::close(fd); }
    } closer{syncFd};
    long steps = 0;
    for (;;) {
      {
        MutexLock lock(storeMutex());
        if (backup_ == nullptr) start();
        int rc = sqlite3_backup_step(backup_, pagesPerStep);
        if (rc == SQLITE_DONE) {
          finish();
          return;
        }
        // BUSY and LOCKED cannot come from our own exclusive connection, but a retry is their cure.
        if (rc != SQLITE_OK && rc != SQLITE_BUSY && rc != SQLITE_LOCKED) {
          std::string text = sqlite3_errstr(rc);
          finish();
          throw IOError("cannot copy the store to " + dest_.path() + ": " + text);
        }
      }
      // Written pages go to the disk a little at a time, outside the lock: a commit's own sync then
      // never waits behind the whole copy's data.
      if (++steps % kStepsPerSync == 0) ::fdatasync(syncFd);
      if (!waitUnlessStopped(stop, kStepPause)) {
        MutexLock lock(storeMutex());
        finish();
        throw IOError("the copy to " + dest_.path() + " was stopped");
      }
    }
  }

  ~OnlineCopy() {
    if (backup_ != nullptr) {
      MutexLock lock(storeMutex());
      finish();
    }
  }

 private:
  void start() REQUIRES(storeMutex()) {
    if (getConn() == nullptr || getDB() == nullptr) throw IOError("the store is not open");
    backup_ = sqlite3_backup_init(dest_.handle(), "main", getDB()->sqlite().handle(), "main");
    if (backup_ == nullptr) dest_.fail("cannot start the copy");
  }
  // The source connection writes into the copy on every commit while the backup object lives, so it
  // ends under the store lock too.
  void finish() REQUIRES(storeMutex()) {
    if (backup_ == nullptr) return;
    int rc = sqlite3_backup_finish(backup_);
    backup_ = nullptr;
    if (rc != SQLITE_OK) dest_.fail("cannot finish the copy");
  }

  SqliteDb& dest_;
  sqlite3_backup* backup_ = nullptr;  // guarded by storeMutex()
};

}  // namespace

void writeStoreCopy(const std::string& dest, const std::stop_token& stop, int pagesPerStep) {
  createPrivateFile(dest);
  try {
    {
      SqliteDb db(dest, /*create=*/false);
      // The last step commits the copy under the store lock: it must not wait for the disk there. The
      // file is synced below, after the lock is let go, and removed when anything fails, so it needs
      // neither a journal nor syncs of its own.
      db.exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF");
      OnlineCopy copy(db);
      copy.run(stop, pagesPerStep);
    }
    // The copied header says WAL mode; a WAL file left by the copy's connection would belong to it.
    removeQuietly(dest + "-journal");
    syncFile(dest);
  } catch (...) {
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) removeQuietly(dest + suffix);
    throw;
  }
}

void checkStoreCopy(const std::string& path) {
  checkStoreFileHeader(path);
  const bool walExisted = storeFileExists(path + "-wal");
  {
    SqliteDb db(path, /*create=*/false);
    // Exclusive before the first read: the WAL index stays in memory (no -shm file beside the copy).
    // A WAL this check made is folded and removed at closing; one that was there is left alone.
    db.setCheckpointOnClose(!walExisted);
    db.exec("PRAGMA locking_mode=EXCLUSIVE");
    const std::string verdict = db.queryText("PRAGMA integrity_check");
    if (verdict != "ok") throw IOError("store copy " + path + " is damaged: " + verdict);
  }
  {
    // Opening decodes every row and chunk; the copy's own lock file is made for it and goes after.
    std::unique_ptr<Connection> opened = openStore(path);
  }
  removeQuietly(path + ".lock");
  if (!walExisted) {
    struct stat st;
    if (::stat((path + "-wal").c_str(), &st) == 0 && st.st_size == 0) removeQuietly(path + "-wal");
  }
}

std::string backupFileName(double seconds) {
  return kBackupPrefix + clock::formatLocal(seconds, "%Y%m%d-%H%M%S") + kBackupSuffix;
}

bool parseBackupFileName(const std::string& name, int* day) {
  const std::string prefix = kBackupPrefix, suffix = kBackupSuffix;
  // domivo-YYYYMMDD-HHMMSS.db
  if (name.size() != prefix.size() + 15 + suffix.size()) return false;
  if (name.compare(0, prefix.size(), prefix) != 0) return false;
  if (name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
  const std::string stamp = name.substr(prefix.size(), 15);
  for (size_t i = 0; i < stamp.size(); ++i) {
    bool digit = stamp[i] >= '0' && stamp[i] <= '9';
    if (i == 8 ? stamp[i] != '-' : !digit) return false;
  }
  if (day != nullptr) *day = std::stoi(stamp.substr(0, 8));
  return true;
}

std::vector<std::string> backupsToRemove(std::vector<std::string> names, int daily, int weekly) {
  names.erase(std::remove_if(names.begin(), names.end(),
                             [](const std::string& n) { return !parseBackupFileName(n); }),
              names.end());
  std::sort(names.begin(), names.end(), std::greater<>());  // newest first
  std::set<std::string> kept;
  std::set<long> days, weeks;
  for (const std::string& name : names) {
    int day = 0;
    parseBackupFileName(name, &day);
    const long days1970 = daysOf(day);
    // 1970-01-01 was a Thursday: adding 3 makes the weeks start on Mondays.
    const long week = (days1970 + 3) / 7;
    if (!days.count(days1970) && static_cast<int>(days.size()) < daily) {
      days.insert(days1970);
      kept.insert(name);
    }
    if (!weeks.count(week) && static_cast<int>(weeks.size()) < weekly) {
      weeks.insert(week);
      kept.insert(name);
    }
  }
  std::vector<std::string> removed;  // oldest first
  for (auto it = names.rbegin(); it != names.rend(); ++it)
    if (!kept.count(*it)) removed.push_back(*it);
  return removed;
}

std::vector<BackupCompanion> backupCompanions(const std::string& backup) {
  std::vector<BackupCompanion> found;
  const fs::path file(backup);
  const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  const std::string lead = file.filename().string() + ".";
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > lead.size() && name.compare(0, lead.size(), lead) == 0 && entry.is_regular_file())
      found.push_back({entry.path().string(), name.substr(lead.size())});
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return found;
}

}  // namespace domivo::odb
