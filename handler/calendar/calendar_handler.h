// The calendar handler ("handler.CalendarHandler"): the calendar's whole client interface, one
// operation per method-table entry.
//
// Every operation has the same shape: it receives the client's argument list, does its work, and
// answers a value or nothing. Failures follow the handler convention (handler::guarded): the
// operation writes "kind ==> text" and its own error line and answers nothing.
//
// Thread rule: the request server runs operations one at a time with odb::storeMutex() held; the
// pack thread calls pack() on its own thread. Operations that touch the store take the (recursive)
// store lock themselves as well, so they are safe from any thread.
#pragma once

#include <string>

#include "applog/app_log.h"
#include "base/value.h"
#include "handler/handler.h"

namespace domivo::handler::calendar {

class CalendarHandler : public Handler {
 public:
  CalendarHandler();

  Value processRequest(const std::string& methodName, const Value& args) override;

  // ---- operations (args: the client's argument list) ----
  // Writes a greeting line to standard output and answers "Hello..............".
  Value testMethod(const Value& args);
  // Packs the object store, then commits the calling thread's transaction. Answers nothing.
  Value pack(const Value& args);
  // [regLoginName, regJabberId, regLocation, regGuid, flag], or "null" when no login name is stored.
  Value getregisterdetails(const Value& args);
  // args[0]: the messaging server address, kept as jabberServerUrl for the life of the process.
  Value setJabberName(const Value& args);

  // The root value under key, or nothing ("NO KEY FOUND" to standard output) when absent.
  Value getRootData(const std::string& key);

 private:
  applog::Log log_App;  // has its own synchronization
};

}  // namespace domivo::handler::calendar
