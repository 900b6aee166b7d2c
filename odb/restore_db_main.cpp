// Puts a backup in place of the store while the service is stopped:
//
//   restoreDB BACKUP_FILE STORE_FILE
//
// Refuses while another process (the service) holds the store, and refuses a backup that does not pass
// the store's own checks. The store it replaces is kept beside it, renamed
// "<store>.replaced-YYYYMMDD-HHMMSS" (its write-ahead log with it); the files that travel with the
// backup (the key file of the sealed passwords) go back beside the store under their own names, a file
// they replace kept the same way. Says each step on standard output. Exit status 0 when restored, 1
// otherwise (nothing changed).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "base/clock.h"
#include "base/errors.h"
#include "odb/backup.h"
#include "odb/store_file.h"

namespace fs = std::filesystem;
using namespace domivo;

namespace {

constexpr char kRestoringSuffix[] = ".restoring";
constexpr char kReplacedInfix[] = ".replaced-";

// Copies from to a new file `to` of mode 0600, synced.
void copyPrivate(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  if (!in) throw IOError("cannot read " + from + ": " + std::strerror(errno));
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw IOError("cannot create " + to + ": " + std::strerror(errno));
  bool ok = ::fchmod(fd, 0600) == 0 &&
            ::write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size()) && ::fsync(fd) == 0;
  std::string text = std::strerror(errno);
  ::close(fd);
  if (!ok) throw IOError("cannot write " + to + ": " + text);
}

void renameOrThrow(const fs::path& from, const fs::path& to) {
  std::error_code error;
  fs::rename(from, to, error);
  if (error) throw IOError("cannot rename " + from.string() + " to " + to.string() + ": " + error.message());
}

int restore(const std::string& backup, const std::string& store) {
  if (!odb::storeFileExists(backup)) throw IOError("no backup file " + backup);
  // A machine set up afresh may not have the store's folder yet.
  const fs::path folder =
      fs::path(store).parent_path().empty() ? fs::path(".") : fs::path(store).parent_path();
  fs::create_directories(folder);
  // Held to the end: the service cannot open the store while it is being replaced.
  odb::StoreFileLock lock(store);
  odb::checkStoreCopy(backup);
  std::cout << "checked the backup " << backup << ": it opens as a store and SQLite finds it intact\n";

  const std::string stamp = clock::formatLocal(clock::now(), "%Y%m%d-%H%M%S");
  const std::string restoring = store + kRestoringSuffix;
  fs::remove(restoring);
  fs::remove(restoring + "-wal");
  copyPrivate(backup, restoring);
  // A copy made by the service has no write-ahead log; one beside a store file given here holds
  // commits of it and goes with it.
  const bool withLog = fs::exists(backup + "-wal") && fs::file_size(backup + "-wal") > 0;
  if (withLog) copyPrivate(backup + "-wal", restoring + "-wal");

  if (odb::storeFileExists(store)) {
    const std::string kept = store + kReplacedInfix + stamp;
    renameOrThrow(store, kept);
    std::cout << "kept the replaced store as " << kept << "\n";
    // A stopped store's write-ahead log holds committed data: it stays with its file.
    if (fs::exists(store + "-wal")) {
      renameOrThrow(store + "-wal", kept + "-wal");
      std::cout << "kept its write-ahead log as " << kept << "-wal\n";
    }
  }
  fs::remove(store + "-shm");
  if (withLog) renameOrThrow(restoring + "-wal", store + "-wal");
  renameOrThrow(restoring, store);
  std::cout << "restored " << backup << " as " << store << "\n";

  for (const odb::BackupCompanion& companion : odb::backupCompanions(backup)) {
    const fs::path target = folder / companion.name;
    if (fs::exists(target)) {
      const std::string kept = target.string() + kReplacedInfix + stamp;
      renameOrThrow(target, kept);
      std::cout << "kept the replaced " << companion.name << " as " << kept << "\n";
    }
    copyPrivate(companion.path, target.string());
    std::cout << "restored " << companion.path << " as " << target.string() << "\n";
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: restoreDB BACKUP_FILE STORE_FILE\n";
    return 1;
  }
  try {
    return restore(argv[1], argv[2]);
  } catch (const std::exception& e) {
    std::cerr << "restoreDB: " << e.what() << "\n";
    return 1;
  }
}
