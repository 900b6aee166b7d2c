// The backups as the settings page sees them: the worker (odb/backup_worker.h) does the work on its own
// thread; these operations only ask it and read what it last did, so the store lock is never held
// across a backup.
#include "base/clock.h"
#include "base/errors.h"
#include "handler/setup/setup_handler.h"
#include "handler/setup/setup_internal.h"
#include "odb/backup_worker.h"

namespace domivo::handler::setup {
namespace {

constexpr char kStarted[] = "started";
constexpr char kRunning[] = "running";

odb::BackupWorker& worker() {
  odb::BackupWorker* backups = odb::serviceBackups();
  if (backups == nullptr) throw RuntimeError("the backups are not running");
  return *backups;
}

}  // namespace

Value SetupHandler::backUpNow() {
  return operation("backUpNow", "asking for a backup",
                   [] { return Value(worker().requestNow() ? kStarted : kRunning); });
}

Value SetupHandler::getBackupStatus() {
  return operation("getBackupStatus", "answering the last backup", [] {
    odb::BackupWorker& backups = worker();
    const odb::BackupResult last = backups.last();
    return Value::newMap({{Value("time"), Value(last.time > 0 ? clock::ctimeText(last.time) : std::string())},
                          {Value("ok"), Value(last.ok)},
                          {Value("file"), Value(last.file)},
                          {Value("result"), Value(last.text)},
                          {Value("running"), Value(backups.running())}});
  });
}

}  // namespace domivo::handler::setup
