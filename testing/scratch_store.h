// A scratch store for one test or benchmark: a fresh folder holding the application log and the store
// file the configuration names. Plain C++ (no GoogleTest), so benchmarks use it too.
//
// The process connection, the application log and the configuration are process-wide, so only one
// ScratchStore may exist at a time, and nothing else may hold the connection or a log handle when it
// is made or destroyed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/mutex.h"
#include "base/value.h"
#include "odb/store.h"
#include "testing/temp_dir.h"

namespace domivo::testsupport {

class ScratchStore {
 public:
  // Opens the application log as dir()/log.txt, makes the configuration (defaults otherwise) name
  // storeFile(), and resets the process connection, so the next odb::getConn() creates that file.
  explicit ScratchStore(std::string_view prefix = "domivo-store");
  // Resets the connection, closes the log, restores the default configuration, removes the folder.
  ~ScratchStore();
  ScratchStore(const ScratchStore&) = delete;
  ScratchStore& operator=(const ScratchStore&) = delete;

  const std::filesystem::path& dir() const { return dir_.path(); }
  // dir()/domivo.db (not created until the connection is first opened).
  std::string storeFile() const;

  // The text written to the application log since construction.
  std::string appLog() const;
  // The same, one entry per line, each without its time stamp.
  std::vector<std::string> logTexts() const;

 private:
  TempDir dir_;
  std::uintmax_t logStart_ = 0;  // size of the log file once opened
};

// The store lock for test code, as the request dispatcher holds it around a handler's work: holds
// odb::storeMutex() for its own life, unless the calling thread holds it already (then it takes
// nothing and releases nothing). So a fixture can hold it for a whole test, or its request helper for
// one call, and a helper that needs it works both under a held lock and without one. Never for code
// that waits on another thread which takes the lock.
class SCOPED_CAPABILITY StoreLock {
 public:
  StoreLock() ACQUIRE(odb::storeMutex());
  ~StoreLock() RELEASE();
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;

 private:
  bool taken_ = false;
};

// Sets keys of the process connection's root map, in order, and commits once (under the store lock,
// taken here unless the calling thread holds it).
void seedRootKeys(std::initializer_list<std::pair<std::string, Value>> keys);

}  // namespace domivo::testsupport
