// Copies of the store made while the service serves, their check, and the rule that says which copies
// are kept.
//
// A copy is written with SQLite's online backup through the process connection itself: a few pages at
// a time, each step with storeMutex() held and the lock released between steps, so a request never
// waits longer than one step. A commit made between two steps goes through the same connection, which
// writes its pages into the copy as well; when the step that copies the last page ends, the copy is
// the store as of that moment, with every commit (those still in the write-ahead log included).
//
// A backup is one file, "<prefix>-YYYYMMDD-HHMMSS.db" (local time; names sort by time), plus files
// that travel with it, named "<backup file>.<their own name>" (the key file of the sealed passwords):
// restoring puts each back beside the store under its own name. Folder 0700, files 0600.
//
// Threads: writeStoreCopy takes storeMutex() itself, per step (EXCLUDES it); the other functions touch
// only the files they are given.
#pragma once

#include <cstddef>
#include <stop_token>
#include <string>
#include <vector>

#include "base/thread_annotations.h"
#include "odb/store.h"

namespace domivo::odb {

inline constexpr char kBackupPrefix[] = "domivo-";
inline constexpr char kBackupSuffix[] = ".db";

// Writes a consistent copy of the process connection's store (getConn()) to dest, which must not exist,
// mode 0600, synced. pagesPerStep pages are copied per hold of the store lock. Throws IOError (dest is
// then removed) when the store is not open, a write fails, or a stop is requested.
void writeStoreCopy(const std::string& dest, const std::stop_token& stop, int pagesPerStep = 64)
    EXCLUDES(storeMutex());

// Checks a copy as the service would open it: the file's own checks (header, schema, every row and
// chunk decoded; opened apart from the process connection) and SQLite's PRAGMA integrity_check.
// Changes nothing of what the file holds (a write-ahead log beside it is folded into it at the close,
// as after any opening of a store) and leaves no file of its own beside it. Throws IOError naming the
// first fault.
void checkStoreCopy(const std::string& path);

// The backup file name for a local time ("domivo-20270103-030000.db").
std::string backupFileName(double seconds);
// Whether name is a backup file name; *day receives its local date as YYYYMMDD.
bool parseBackupFileName(const std::string& name, int* day = nullptr);

// Of backup file names, those the keep rule lets go: kept are the newest copy of each of the newest
// `daily` days that have one, and the newest copy of each of the newest `weekly` weeks (Monday to
// Sunday) that have one. Names that are not backup names are never listed.
std::vector<std::string> backupsToRemove(std::vector<std::string> names, int daily, int weekly);

// The files that travel with backup file `backup` in its folder (full paths), and the name each is
// restored under.
struct BackupCompanion {
  std::string path;
  std::string name;
};
std::vector<BackupCompanion> backupCompanions(const std::string& backup);

}  // namespace domivo::odb
