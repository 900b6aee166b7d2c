// The service's backups: a worker that writes a checked copy of the store (odb/backup.h) into the
// backup folder at the set time each day, or at once when asked, and then lets the copies go that the
// keep rule no longer keeps.
//
// Settings (configuration record, read once when the worker starts; a bad value is logged and its
// default used): backupDir (default "backups" in the store's folder), backupTime (local HH:MM, default
// 03:00), backupKeep ("daily,weekly", default 7,4).
//
// A copy that fails its writing or its check is removed, the failure goes to the application log, and
// the copies before it stay as they were (nothing is let go after a failure).
//
// Threads: one std::jthread with an interruptible wait; its stop (the destructor) abandons a copy
// under way between two steps. The copy takes odb::storeMutex() per step; requestNow() and last() may
// be called from any thread, holding the store lock or not (they never wait on the worker).
#pragma once

#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "applog/app_log.h"

namespace domivo::odb {

struct BackupSettings {
  std::string dir;
  int hour = 3;
  int minute = 0;
  int daily = 7;
  int weekly = 4;
};

// The backup settings of the configuration record; a bad value gets a line in log and its default.
BackupSettings backupSettings(applog::Log& log);

// What the last backup did. time: when it started (service clock seconds), 0 when none is known.
struct BackupResult {
  double time = 0;
  bool ok = false;
  std::string file;  // the backup file's name in the folder ("" when none was made)
  std::string text;  // "ok", or why it failed ("kind ==> text")
};

class BackupWorker {
 public:
  // companions: files copied with each backup (the key file of the sealed passwords); one that does
  // not exist at the time of a backup is left out of it.
  explicit BackupWorker(std::vector<std::string> companions);
  ~BackupWorker();
  BackupWorker(const BackupWorker&) = delete;
  BackupWorker& operator=(const BackupWorker&) = delete;

  // Asks for a backup now. False when one is already asked for or running. Never waits.
  bool requestNow();
  bool running() const;
  BackupResult last() const;

 private:
  void run(std::stop_token stop);
  // One backup into the folder; logs and answers its result.
  BackupResult backUp(const std::stop_token& stop);

  // ---- constant after construction ----
  const std::vector<std::string> companions_;
  applog::Log log_;
  BackupSettings settings_;

  // ---- guarded by mu_ ----
  mutable std::mutex mu_;
  std::condition_variable_any cv_;  // a backup asked for
  bool requested_ = false;
  bool running_ = false;
  BackupResult last_;

  // ---- last: starts once the members above exist, and is stopped and joined first ----
  std::jthread worker_;
};

// The running service's worker, or nullptr: set while a BackupWorker lives (the service makes one).
BackupWorker* serviceBackups();

}  // namespace domivo::odb
