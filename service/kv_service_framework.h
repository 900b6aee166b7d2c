// The service object's life cycle and the service log.
//
//   ServiceFramework  base class of the service object the host drives (Initialize, Run, Stop).
//   Logger            the logging thread: writes the service log, one time-stamped line per message.
//   Thread            framework threads that log their own start and end to a Logger.
//
// The service log is the file named on the service command line. StartLogging(path) opens it for
// appending, unbuffered, and makes the process's standard output and standard error refer to it, so
// whatever any thread prints lands in the service log too.
//
// Deriving a service class (the shipped one is Listener):
//
//   class MyService : public ServiceFramework {
//    public:
//     void Initialize(const std::vector<std::string>& args) override {
//       StartLogging(args.at(0));          // the logging thread runs from here on
//       Log("Main: initializing....");
//     }
//     void Run() override {
//       Log("Main: running......");
//       while (!stopRequested()) { ...serve, returning to check the flag often... }
//       Log("Main: ending");
//       StopLoggerAndWait();               // stop the logger, wait until its thread has stopped
//       stopEvent().Set();                 // the last action: lets Stop() return
//     }
//   };
//
// Stop() (host's control thread) sets the stop flag, sets event() and waits on stopEvent(), so a Run
// that never sets stopEvent() makes the service hang at stop. event() is shared by the stop request and
// the logger's end: whoever waits on it rechecks its own condition after waking.
#pragma once

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/service_object.h"
#include "service/kv_threads.h"

namespace domivo::service {

namespace detail {

// printf of a format with arguments; std::string arguments are passed as their text.
std::string formatv(const char* format, ...);

template <class T>
auto printfArg(const T& value) {
  using D = std::decay_t<T>;
  if constexpr (std::is_same_v<D, std::string>) {
    return value.c_str();
  } else if constexpr (std::is_array_v<T>) {
    return static_cast<const char*>(value);
  } else {
    static_assert(std::is_arithmetic_v<D> || std::is_pointer_v<D>, "printf-style argument expected");
    return value;
  }
}

// The message unchanged when there are no arguments (a "%" in it stays as it is), else printf-style.
template <class... Args>
std::string formatMessage(std::string_view message, const Args&... args) {
  if constexpr (sizeof...(Args) == 0) {
    return std::string(message);
  } else {
    return formatv(std::string(message).c_str(), printfArg(args)...);
  }
}

}  // namespace detail

// The logging thread. Each message becomes one line of the service log:
//   "%Y-%m-%d %H:%M:%S" local time, one blank, the text, a line feed (so a text that already ends with
//   a line feed is followed by an empty line), flushed at once.
class Logger : public kv_threads::Queue<std::string> {
 public:
  // logFile: the open service log, not owned; it must stay open while the logger runs.
  explicit Logger(FILE* logFile);
  ~Logger() override;

  void Log(std::string message) { AddItem(std::move(message)); }

 protected:
  void ProcessItem(std::string& item) override;

 private:
  FILE* const logFile_;  // constant after construction; written only by the logger's thread
};

class ServiceFramework : public ServiceObject {
 public:
  ServiceFramework();
  // Stops and joins a logger that is still running.
  ~ServiceFramework() override;

  // Default: nothing.
  void Initialize(const std::vector<std::string>& args) override {}

  // Opens logFile for appending without buffering (IOError when it cannot be opened), redirects
  // standard output and standard error to it (a failure of that is ignored), and starts the logger.
  void StartLogging(const std::string& logFile);
  // Uses an already open file as it is, without redirection. Not owned.
  void StartLogging(FILE* logFile);

  // Hands the message to the logger, printf-formatted when arguments are given. Throws RuntimeError
  // when logging was not started.
  template <class... Args>
  void Log(std::string_view message, const Args&... args) {
    logText(detail::formatMessage(message, args...));
  }

  // Default: waits until a stop is requested, then sets stopEvent().
  void Run() override;
  // Requests the stop and waits until Run has finished its ending (stopEvent()).
  void Stop() override;

  bool stopRequested() const { return stopRequested_.load(); }

 protected:
  // Stops the logger and waits on event() until the logger's thread has stopped. No-op without one.
  void StopLoggerAndWait();

  kv_threads::Event& event() { return event_; }
  kv_threads::Event& stopEvent() { return stopEvent_; }
  // The logger, or nullptr before StartLogging.
  Logger* logger() { return logger_.get(); }

 private:
  void logText(const std::string& text);

  struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
  };

  // ---- has its own synchronization ----
  kv_threads::Event event_;      // stop request and logger end
  kv_threads::Event stopEvent_;  // set by Run as its last action
  std::atomic<bool> stopRequested_{false};

  // ---- written by the thread calling Initialize/StartLogging before the service runs; read after.
  // Declared after the events: the logger's thread sets event_ when it ends, so it goes first.
  std::unique_ptr<FILE, FileCloser> ownedLogFile_;
  std::unique_ptr<Logger> logger_;
};

// A framework thread: its work is its own Run; it logs "starting" and "ending" (or "raised exception"
// with the failure report) to the logger under its name.
class Thread : public kv_threads::Thread {
 public:
  // event: set when the thread ends (may be null). logger: where Log goes (may be null: then the
  // lines go to standard output). Neither is owned.
  Thread(std::string name, kv_threads::Event* event, Logger* logger);
  // Waits for the work to end (a derived class with state its Run uses must Join in its own
  // destructor).
  ~Thread() override;

  // "name: message", printf-formatted when arguments are given.
  template <class... Args>
  void Log(std::string_view message, const Args&... args) {
    logText(detail::formatMessage(message, args...));
  }

 protected:
  // The thread's work.
  virtual void Run() {}
  void OnThreadStart() override;
  void OnThreadEnd() override;

 private:
  void logText(const std::string& text);

  Logger* const logger_;  // constant after construction; not owned
};

}  // namespace domivo::service
