#include "odb/backup_worker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "base/clock.h"
#include "base/errors.h"
#include "conf/config.h"
#include "odb/backup.h"

namespace domivo::odb {
namespace fs = std::filesystem;
namespace {

constexpr char kDefaultFolder[] = "backups";
constexpr char kDefaultTime[] = "03:00";
constexpr char kDefaultKeep[] = "7,4";
constexpr char kPartialSuffix[] = ".partial";
constexpr char kOk[] = "ok";

// Application-log lines of the backups.
constexpr char kLogWritten[] = "info : backup ; written and checked ; ";
constexpr char kLogFailedStart[] = "error : backup ; ";
constexpr char kLogFailedEnd[] = " ; the copy is removed and the previous copies are kept";
constexpr char kLogRemoved[] = "info : backup ; let go by the keep rule ; ";
constexpr char kLogBadSetting[] = "error : backup ; setting ";

// The longest the worker sleeps before it looks at the clock again: the service clock may be set, and
// local time may change its offset, while it waits.
constexpr auto kLongestWait = std::chrono::seconds(30);

std::atomic<BackupWorker*> gServiceBackups{nullptr};

std::string errnoText() { return std::strerror(errno); }

// A whole decimal number of at most digits digits, in [lo, hi]; -1 otherwise.
int smallNumber(const std::string& text, size_t digits, int lo, int hi) {
  if (text.empty() || text.size() > digits) return -1;
  for (char c : text)
    if (c < '0' || c > '9') return -1;
  int v = std::stoi(text);
  return v < lo || v > hi ? -1 : v;
}

void badSetting(applog::Log& log, const char* key, const std::string& value, const char* why,
                const char* used) {
  log.write(std::string(kLogBadSetting) + key + " ; \"" + value + "\" " + why + " ; " + used + " is used");
}

// The next local time hour:minute after now, in service clock seconds.
double nextRun(double now, int hour, int minute) {
  auto at = [&](int daysLater) {
    std::tm tm = clock::localTime(now);
    tm.tm_mday += daysLater;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = 0;
    tm.tm_isdst = -1;
    return static_cast<double>(std::mktime(&tm));
  };
  const double today = at(0);
  return today > now ? today : at(1);
}

void syncDirectory(const fs::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw IOError("cannot open the folder " + dir.string() + ": " + errnoText());
  int rc = ::fsync(fd);
  ::close(fd);
  if (rc != 0) throw IOError("cannot sync the folder " + dir.string() + ": " + errnoText());
}

// Copies from to a new file `to` of mode 0600, synced.
void copyPrivate(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  if (!in) throw IOError("cannot read " + from + ": " + errnoText());
  int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw IOError("cannot create " + to + ": " + errnoText());
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  bool ok = ::fchmod(fd, 0600) == 0 &&
            ::write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size()) && ::fsync(fd) == 0;
  std::string text = errnoText();
  ::close(fd);
  if (!ok) throw IOError("cannot write " + to + ": " + text);
}

void removeQuietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

// Removes what a backup that did not finish left in dir: every name starting with "." and holding the
// partial suffix.
void removePartials(const fs::path& dir) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(dir, error)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > 1 && name[0] == '.' && name.find(kPartialSuffix) != std::string::npos)
      removeQuietly(entry.path());
  }
}

}  // namespace

BackupSettings backupSettings(applog::Log& log) {
  const conf::Config config = conf::current();
  BackupSettings s;
  if (!config.backupDir.empty()) {
    s.dir = config.backupDir;
  } else {
    const fs::path store(config.databaseFile);
    s.dir = (store.parent_path().empty() ? fs::path(kDefaultFolder) : store.parent_path() / kDefaultFolder)
                .string();
  }
  const std::string& time = config.backupTime;
  const size_t colon = time.find(':');
  int hour = colon == std::string::npos ? -1 : smallNumber(time.substr(0, colon), 2, 0, 23);
  int minute = colon == std::string::npos ? -1 : smallNumber(time.substr(colon + 1), 2, 0, 59);
  if (hour < 0 || minute < 0) {
    badSetting(log, "backupTime", time, "is not a local time HH:MM", kDefaultTime);
  } else {
    s.hour = hour;
    s.minute = minute;
  }
  const std::string& keep = config.backupKeep;
  const size_t comma = keep.find(',');
  int daily = comma == std::string::npos ? -1 : smallNumber(keep.substr(0, comma), 4, 1, 9999);
  int weekly = comma == std::string::npos ? -1 : smallNumber(keep.substr(comma + 1), 4, 0, 9999);
  if (daily < 0 || weekly < 0) {
    badSetting(log, "backupKeep", keep, "is not \"daily,weekly\" (at least one daily copy)", kDefaultKeep);
  } else {
    s.daily = daily;
    s.weekly = weekly;
  }
  return s;
}

BackupWorker::BackupWorker(std::vector<std::string> companions)
    : companions_(std::move(companions)), settings_(backupSettings(log_)) {
  // The newest copy in the folder is the last backup until this worker makes one.
  std::error_code error;
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(settings_.dir, error))
    if (parseBackupFileName(entry.path().filename().string()))
      names.push_back(entry.path().filename().string());
  if (!names.empty()) {
    const std::string newest = *std::max_element(names.begin(), names.end());
    struct stat st;
    if (::stat((fs::path(settings_.dir) / newest).c_str(), &st) == 0) {
      last_ = BackupResult{static_cast<double>(st.st_mtime), true, newest, kOk};
    }
  }
  worker_ = std::jthread([this](std::stop_token stop) { run(stop); });
  gServiceBackups.store(this);
}

BackupWorker::~BackupWorker() {
  gServiceBackups.store(nullptr);
  worker_.request_stop();
  // jthread's destructor joins; the stop wakes the wait and abandons a copy between two steps.
}

bool BackupWorker::requestNow() {
  std::lock_guard<std::mutex> lock(mu_);
  if (requested_ || running_) return false;
  requested_ = true;
  cv_.notify_all();
  return true;
}

bool BackupWorker::running() const {
  std::lock_guard<std::mutex> lock(mu_);
  return running_ || requested_;
}

BackupResult BackupWorker::last() const {
  std::lock_guard<std::mutex> lock(mu_);
  return last_;
}

void BackupWorker::run(std::stop_token stop) {
  double due = nextRun(clock::now(), settings_.hour, settings_.minute);
  while (!stop.stop_requested()) {
    {
      std::unique_lock<std::mutex> lock(mu_);
      const double left = due - clock::now();
      if (!requested_ && left > 0) {
        auto wait =
            std::min<std::chrono::duration<double>>(std::chrono::duration<double>(left), kLongestWait);
        cv_.wait_for(lock, stop, wait, [this] { return requested_; });
        continue;  // looks at the request, the stop and the clock again
      }
      requested_ = false;
      running_ = true;
    }
    BackupResult result = backUp(stop);
    {
      std::lock_guard<std::mutex> lock(mu_);
      running_ = false;
      last_ = result;
    }
    if (clock::now() >= due) due = nextRun(clock::now(), settings_.hour, settings_.minute);
  }
}

BackupResult BackupWorker::backUp(const std::stop_token& stop) {
  BackupResult result;
  result.time = clock::now();
  const fs::path dir(settings_.dir);
  std::vector<fs::path> made;  // removed again when the backup fails
  try {
    std::error_code error;
    // The folder holds the key of the sealed passwords: only the service's user may enter it. A folder
    // that is there already loses what others may do in it, and keeps what its owner may not.
    struct stat st;
    if (!fs::is_directory(dir)) {
      fs::create_directories(dir, error);
      if (error) throw IOError("cannot create the backup folder " + dir.string() + ": " + error.message());
      if (::chmod(dir.c_str(), 0700) != 0)
        throw IOError("cannot set the mode of " + dir.string() + ": " + errnoText());
    } else if (::stat(dir.c_str(), &st) == 0 && (st.st_mode & 077) != 0) {
      if (::chmod(dir.c_str(), st.st_mode & 0700) != 0)
        throw IOError("cannot set the mode of " + dir.string() + ": " + errnoText());
    }
    removePartials(dir);

    double stamp = result.time;
    std::string name = backupFileName(stamp);
    while (fs::exists(dir / name)) name = backupFileName(stamp += 1);  // two backups in one second
    result.file = name;
    const fs::path partial = dir / ("." + name + kPartialSuffix);
    made.push_back(partial);
    writeStoreCopy(partial.string(), stop);
    checkStoreCopy(partial.string());

    std::vector<std::pair<fs::path, fs::path>> renames;  // partial -> final, the store copy last
    for (const std::string& companion : companions_) {
      if (!fs::exists(companion)) continue;
      const std::string own = fs::path(companion).filename().string();
      const fs::path temp = dir / ("." + name + "." + own + kPartialSuffix);
      made.push_back(temp);
      copyPrivate(companion, temp.string());
      renames.emplace_back(temp, dir / (name + "." + own));
    }
    renames.emplace_back(partial, dir / name);
    for (const auto& [from, to] : renames) {
      fs::rename(from, to, error);
      if (error) throw IOError("cannot name the backup " + to.string() + ": " + error.message());
      made.push_back(to);
    }
    syncDirectory(dir);
    made.clear();
    result.ok = true;
    result.text = kOk;
    log_.write(kLogWritten + (dir / name).string());
  } catch (const std::exception& e) {
    for (const fs::path& path : made) removeQuietly(path);
    result.ok = false;
    result.text = describe(e);
    log_.write(result.text);
    log_.write(kLogFailedStart + (result.file.empty() ? dir.string() : (dir / result.file).string()) +
               kLogFailedEnd);
    return result;
  }
  // Only after a good copy: the ones the keep rule lets go.
  try {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    for (const std::string& old : backupsToRemove(names, settings_.daily, settings_.weekly)) {
      for (const BackupCompanion& companion : backupCompanions((dir / old).string()))
        removeQuietly(companion.path);
      fs::remove(dir / old);
      log_.write(kLogRemoved + (dir / old).string());
    }
  } catch (const std::exception& e) {
    log_.write(describe(e));
  }
  return result;
}

BackupWorker* serviceBackups() { return gServiceBackups.load(); }

}  // namespace domivo::odb
