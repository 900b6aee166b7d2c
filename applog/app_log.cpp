/*
 * Keeps one log file open for the whole process and turns each call into a time-stamped entry in
 * it. A Log holds no file itself: its constructor fills the shared slot if that is empty, and the
 * writing methods build a complete entry, then hand it to append(), which finds the file through
 * the slot. One lock guards opening, writing, queries and closing, and openShared() relies on its
 * caller to hold it.
 */
#include "applog/app_log.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>

#include "base/clock.h"
#include "base/errors.h"
#include "conf/config.h"

namespace domivo::applog {
namespace {

namespace fs = std::filesystem;

// An existing log larger than this is emptied when the process opens it.
constexpr long long kMaxKeptSize = 65536;

// The one open application log file of the process.
struct Log_File {
  std::string fpath;
  std::string fname;
  FILE* log_file = nullptr;
  long id = 0;

  // The pointer is still null here when openShared() throws because the file could not be opened.
  ~Log_File() {
    if (log_file != nullptr) std::fclose(log_file);
  }
};

std::mutex& logMutex() {
  static std::mutex mu;
  return mu;
}

// The process-wide slot. Guarded by logMutex(), which also covers each entry's write and flush.
std::unique_ptr<Log_File>& slot() {
  static std::unique_ptr<Log_File> file;
  return file;
}

// Numbers the files opened in this process; guarded by logMutex().
long& lastId() {
  static long id = 0;
  return id;
}

bool isDirectory(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_directory(path, ec);
}

// REQUIRES: logMutex() held, slot() empty.
void openShared(const std::string& fPath, const std::string& fName) {
  auto file = std::make_unique<Log_File>();
  file->fpath = fPath;
  file->fname = fName;
  if (!isDirectory(file->fpath)) {
    std::error_code ec;
    file->fpath = fs::current_path(ec).string();
  }
  if (!isDirectory(file->fpath)) {
    std::fputs("in LogFile initialization\n", stderr);
    std::fprintf(stderr, "  file path set to: <<%s>>\n", file->fpath.c_str());
    std::fputs("  This appears to not be a valid directory.", stderr);
    std::fputs("  This is a serious internal error", stderr);
    std::fflush(stderr);
  }

  struct stat st {};
  // A name not found in the directory is replaced by "log.txt", so a missing fName is not created.
  if (::stat((fs::path(file->fpath) / file->fname).c_str(), &st) != 0) file->fname = "log.txt";
  const std::string full = (fs::path(file->fpath) / file->fname).string();

  const char* mode = "w+";
  if (::stat(full.c_str(), &st) == 0) {
    long long size = static_cast<long long>(st.st_size);
    std::printf("%lld\n", size);
    // A size of 65536 still appends; 65537 truncates. With no file there, the mode stays "w+",
    // which creates one.
    mode = size > kMaxKeptSize ? "w+" : "a+";
    std::printf("%s\n", mode);
    std::fflush(stdout);
  }
  file->log_file = std::fopen(full.c_str(), mode);
  if (file->log_file == nullptr) {
    int err = errno;
    throw IOError("[Errno " + std::to_string(err) + "] " + std::strerror(err) + ": '" + full + "'");
  }
  // Numbering follows a successful open, so a failed one uses no id and leaves the slot empty for
  // the next construction to try again. The first file gets 1, which leaves 0 to mean that none is
  // open.
  file->id = ++lastId();
  slot() = std::move(file);
}

// One entry: written and flushed under the lock.
void append(const std::string& entry) {
  std::lock_guard<std::mutex> lock(logMutex());
  Log_File* file = slot().get();
  if (file == nullptr) throw IOError("the application log is not open");
  if (std::fwrite(entry.data(), 1, entry.size(), file->log_file) != entry.size() ||
      std::fflush(file->log_file) != 0) {
    // errno is saved before another library call can change it; the stream's error flag would
    // otherwise stay set for later entries.
    int err = errno;
    std::clearerr(file->log_file);
    throw IOError(std::string("[Errno ") + std::to_string(err) + "] " + std::strerror(err));
  }
}

std::string stamp() { return clock::ctimeText(clock::now()); }

}  // namespace

Log::Log() : Log(conf::defaults().logPath, conf::defaults().log) {}

Log::Log(const std::string& fPath, const std::string& fName) {
  std::lock_guard<std::mutex> lock(logMutex());
  // Test and open share one lock hold, so two threads building the first Log cannot both open the
  // file.
  if (!slot()) openShared(fPath, fName);
}

void Log::write(std::string_view text) {
  std::string entry = stamp();
  entry += ' ';
  entry += text;
  entry += '\n';
  append(entry);
}

void Log::put(std::string_view text) {
  if (text.empty()) return;
  std::string entry = stamp();
  entry += ' ';
  entry += text;
  append(entry);
}

void Log::checkpt(std::string_view text) {
  // One clock reading serves both stamps, so they cannot differ across a second's boundary.
  const std::string now = stamp();
  std::string entry = now;
  entry += ' ';
  entry += now;
  entry += ": ";
  entry += text;
  entry += '\n';
  append(entry);
}

long Log::get_id() const {
  std::lock_guard<std::mutex> lock(logMutex());
  return slot() ? slot()->id : 0;
}

std::string Log::path() const {
  std::lock_guard<std::mutex> lock(logMutex());
  return slot() ? (fs::path(slot()->fpath) / slot()->fname).string() : std::string();
}

void Log::closeForTesting() {
  std::lock_guard<std::mutex> lock(logMutex());
  slot().reset();
}

}  // namespace domivo::applog
