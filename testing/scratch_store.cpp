/*
 * Points the process-wide log, configuration and store connection at one temporary folder for the
 * life of an object, then puts the defaults back. The log readers work on the file on disk, from
 * the size noted at construction. Seeding takes the store mutex through the lock class, so it also
 * works for a caller that holds it.
 */
#include "testing/scratch_store.h"

#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "applog/app_log.h"
#include "conf/config.h"
#include "odb/store.h"

namespace domivo::testsupport {
namespace {

constexpr char kLogName[] = "log.txt";
constexpr size_t kStampWidth = 25;  // the ctime text and one blank

}  // namespace

ScratchStore::ScratchStore(std::string_view prefix) : dir_(prefix) {
  applog::Log::closeForTesting();
  applog::Log(dir_.path().string(), kLogName);
  std::error_code ec;
  // Text already in the log at this point is skipped by appLog(); with an unreadable size, 0 makes
  // it return the whole file.
  logStart_ = std::filesystem::file_size(dir_.path() / kLogName, ec);
  if (ec) logStart_ = 0;
  conf::Config config = conf::defaults();
  config.databaseFile = storeFile();
  conf::replace(config);
  MutexLock lock(odb::storeMutex());
  odb::resetConnectionForTesting();
}

ScratchStore::~ScratchStore() {
  {
    // The folder goes only after this body, when dir_ is destroyed, so the connection and log are
    // closed first.
    MutexLock lock(odb::storeMutex());
    odb::resetConnectionForTesting();
  }
  applog::Log::closeForTesting();
  conf::replace(conf::defaults());
}

std::string ScratchStore::storeFile() const { return dir_.file("domivo.db"); }

std::string ScratchStore::appLog() const {
  std::ifstream in(dir_.path() / kLogName, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  std::string all = text.str();
  // substr() throws when its start lies past the end, so a log shorter than the mark is returned
  // whole.
  return all.size() >= logStart_ ? all.substr(logStart_) : all;
}

std::vector<std::string> ScratchStore::logTexts() const {
  std::istringstream in(appLog());
  std::vector<std::string> out;
  std::string line;
  while (std::getline(in, line)) out.push_back(line.size() >= kStampWidth ? line.substr(kStampWidth) : line);
  return out;
}

// Taken only when not held, which the compiler cannot follow.
StoreLock::StoreLock() NO_THREAD_SAFETY_ANALYSIS {
  // taken_ stays false here, so the destructor leaves the mutex to its outer holder.
  if (odb::storeMutex().HeldByMe()) return;
  odb::storeMutex().Lock();
  taken_ = true;
}

StoreLock::~StoreLock() NO_THREAD_SAFETY_ANALYSIS {
  if (taken_) odb::storeMutex().Unlock();
}

void seedRootKeys(std::initializer_list<std::pair<std::string, Value>> keys) {
  StoreLock lock;
  odb::Connection* conn = odb::getConn();
  if (conn == nullptr) throw std::runtime_error("the store cannot be opened");
  auto root = conn->root();
  for (const auto& [key, value] : keys) root->setItem(key, value);
  conn->commit();
}

}  // namespace domivo::testsupport
