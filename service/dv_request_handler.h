// The request server's dispatch object: every client call is requestHandler(objName, methodName,
// arg), which hands methodName and arg to the handler named objName.
//
// Building it is the service's start-up: it reads the configuration file, performs the registration
// exchange with the registration server (the stored registration details out, the messaging server's
// address back), and after a successful exchange starts two background threads:
//   - the messaging start-up thread (processor): after 30 s, an attempt to open the messaging session,
//     repeated after another 30 s while it raises (the messaging handler reports its own failures);
//   - the pack thread (packProcess): packs the object store at once, then every 14400 s.
// Once the store can be used, the backup worker (odb/backup_worker.h) runs whether or not the exchange
// succeeds. Any failure during start-up is written to the application log; the object is still built
// and serves.
// A store that cannot be used (a read-only or missing folder that cannot be made) stops the start-up
// before the exchange and is told by storeProblem(), for the service to end on.
// Only an application log that cannot be opened fails the construction (IOError). On a fresh
// installation (no registration stored) those failures are expected: serving() then adds one line
// saying so once the request server listens.
//
// Threads: the constructor and the destructor run on the service thread, requestHandler on the request
// server's thread. The background threads are std::jthreads that share only the store (under
// odb::storeMutex(), for brief accesses), the application log and the configuration record. Their
// waits end early when the object is destroyed; the destructor requests their stop and joins them (a
// pack in progress finishes first). None of them waits on another thread while it holds the store
// lock.
#pragma once

#include <chrono>
#include <exception>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "applog/app_log.h"
#include "base/failure.h"
#include "base/thread_annotations.h"
#include "base/value.h"
#include "handler/handler.h"
#include "odb/backup_worker.h"
#include "odb/store.h"

namespace domivo::service {

struct DVRequestHandlerTimings {
  std::chrono::seconds processorDelay{30};
  std::chrono::seconds packInterval{14400};
  // The start waits for the exchange: a registration server that does not answer must not hold it.
  std::chrono::seconds registrationTimeout{5};
};

class DVRequestHandler {
 public:
  DVRequestHandler() : DVRequestHandler(DVRequestHandlerTimings{}) {}
  explicit DVRequestHandler(DVRequestHandlerTimings timings);
  ~DVRequestHandler();
  DVRequestHandler(const DVRequestHandler&) = delete;
  DVRequestHandler& operator=(const DVRequestHandler&) = delete;

  // Runs methodName of the handler named objName with arg and stores what it changed in one commit
  // before answering. When that commit fails, what the request changed is back in its stored state and
  // the answer is nothing, whatever the handler answered (the failure goes to the application log).
  // Throws ImportError for a name that is not one of the handler names; errors a handler lets escape
  // pass through. The caller holds the store lock until it has encoded the answer: an answer may be a
  // stored list or map itself (a page's details, the locations), which another thread holding the
  // lock could change while it is written.
  Value requestHandler(const Value& objName, const Value& methodName, const Value& arg)
      REQUIRES(odb::storeMutex());

  // The handler for moduleName; ImportError when the name is not one of the handler names or its
  // handler is not built in.
  static handler::Handler& importModule(const std::string& moduleName);

  // Why the store cannot be used ("kind ==> text"), or "" when it can. Checked once the configuration is
  // read and before anything else touches the store; with a problem, nothing else of the start-up runs.
  const std::string& storeProblem() const { return storeProblem_; }
  // The error behind storeProblem(), or nothing.
  std::exception_ptr storeError() const { return storeError_; }

  // Whether the registration exchange succeeded and the background threads were started.
  bool registered() const { return !threads_.empty(); }

  // Called once the request server listens on port: on a fresh installation, writes (once) the line
  // that says the service is serving and that the start-up errors before it are expected.
  void serving(int port);

 private:
  void registrationExchange();
  // The calendar's getregisterdetails under the store lock: five values, "null" with nothing stored,
  // nothing when it failed.
  static Value storedRegistration() EXCLUDES(odb::storeMutex());
  // Failure lines of the start-up: to the application log.
  FailureSink appLogSink();
  // The background threads' work; each wait ends early when a stop is requested.
  void processor(std::stop_token stop) EXCLUDES(odb::storeMutex());
  void packProcess(std::stop_token stop) EXCLUDES(odb::storeMutex());

  // ---- constant after construction ----
  const DVRequestHandlerTimings timings_;
  bool freshInstallation_ = false;  // no registration was stored when the object was built
  std::string storeProblem_;        // see storeProblem()
  std::exception_ptr storeError_;

  // ---- written only by the service thread ----
  bool servingNoted_ = false;  // the fresh-installation line was written

  // ---- has its own synchronization ----
  applog::Log log_App;

  // ---- last: started once the members above exist; stopped and joined first ----
  std::unique_ptr<odb::BackupWorker> backups_;  // the scheduled backups, once the store can be used
  std::vector<std::jthread> threads_;           // the messaging start-up and pack threads, or none
};

}  // namespace domivo::service
