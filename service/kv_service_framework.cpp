/*
 * Carries log text from whichever thread produces it to one logger thread, and ties the end of
 * that thread to the service's stop. Messages are formatted on the calling thread, queued, then
 * stamped and written by the logger, so the time on a line is when it was written. StartLogging
 * must come before the service's Log, and the logger has to be joined before its file is closed.
 */
#include "service/kv_service_framework.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstring>
#include <iostream>
#include <thread>

#include "base/clock.h"
#include "base/errors.h"

namespace domivo::service {

namespace detail {

std::string formatv(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  // The first pass uses up args, so the writing pass needs its own copy.
  va_copy(again, args);
  int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string out;
  if (n > 0) {
    // One extra byte for the terminator: for "ab" n is 2, the buffer 3, and the text is then cut
    // back to 2.
    out.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(out.data(), out.size(), format, again);
    out.resize(static_cast<size_t>(n));
  }
  va_end(again);
  return out;
}

}  // namespace detail

// ---- Logger ----

Logger::Logger(FILE* logFile) : logFile_(logFile) { setName("Logger"); }

// Joins here because ProcessItem is overridden in this class; the base destructor would run too
// late for lines still queued.
Logger::~Logger() {
  Stop();
  Join();
}

void Logger::ProcessItem(std::string& item) {
  std::string line = clock::formatLocal(clock::now(), "%Y-%m-%d %H:%M:%S");
  line += ' ';
  line += item;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), logFile_);
  std::fflush(logFile_);
}

// ---- ServiceFramework ----

ServiceFramework::ServiceFramework() = default;

ServiceFramework::~ServiceFramework() {
  if (logger_) {
    logger_->Stop();
    logger_->Join();
  }
}

void ServiceFramework::StartLogging(const std::string& logFile) {
  int fd = ::open(logFile.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    int err = errno;
    throw IOError("[Errno " + std::to_string(err) + "] " + std::strerror(err) + ": '" + logFile + "'");
  }
  FILE* file = ::fdopen(fd, "a");
  if (file == nullptr) {
    int err = errno;
    ::close(fd);
    throw IOError("[Errno " + std::to_string(err) + "] " + std::strerror(err) + ": '" + logFile + "'");
  }
  std::setvbuf(file, nullptr, _IONBF, 0);

  // What was printed before goes where it was going; from now on both streams are the service log.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(stdout);
  std::fflush(stderr);
  (void)::dup2(fd, STDOUT_FILENO);
  (void)::dup2(fd, STDERR_FILENO);
  // Unbuffered, so a line printed by any thread reaches the file at once (std::cout writes through
  // C stdio while synchronised with it, which is the default).
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::setvbuf(stderr, nullptr, _IONBF, 0);

  StartLogging(file);
  // Taken over only after the inner call has joined any earlier logger, which could still be
  // writing to the previously owned file.
  ownedLogFile_.reset(file);
}

void ServiceFramework::StartLogging(FILE* logFile) {
  if (logger_) {
    logger_->Stop();
    logger_->Join();
    logger_.reset();
  }
  logger_ = std::make_unique<Logger>(logFile);
  logger_->setEvent(&event_);
  logger_->Start();
}

void ServiceFramework::logText(const std::string& text) {
  if (!logger_) throw RuntimeError("the service log is not started");
  logger_->Log(text);
}

void ServiceFramework::Run() {
  while (!stopRequested()) event_.Wait();
  stopEvent_.Set();
}

void ServiceFramework::Stop() {
  // The flag goes first: a Run woken before it was set would wait again and miss the stop.
  stopRequested_ = true;
  event_.Set();
  stopEvent_.Wait();
}

// The logger's thread marks itself stopped before it sets the event, so this loop cannot miss its
// end. Joining is left to the destructor.
void ServiceFramework::StopLoggerAndWait() {
  if (!logger_) return;
  logger_->Stop();
  while (!logger_->stopped()) event_.Wait();
}

// ---- Thread ----

Thread::Thread(std::string name, kv_threads::Event* event, Logger* logger)
    : kv_threads::Thread([this] { Run(); }), logger_(logger) {
  setName(std::move(name));
  setEvent(event);
}

Thread::~Thread() { Join(); }

void Thread::logText(const std::string& text) {
  // The text is passed as an argument, so a "%" in it is not formatted again.
  std::string line = detail::formatMessage("%s: %s", name(), text);
  if (logger_ != nullptr) {
    logger_->Log(std::move(line));
  } else {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }
}

void Thread::OnThreadStart() { Log("starting"); }

void Thread::OnThreadEnd() {
  if (raisedException()) {
    Log("raised exception\n" + traceback());
  } else {
    Log("ending");
  }
}

}  // namespace domivo::service
