// The calendar handler ("handler.CalendarHandler"): the calendar's whole client interface, one
// operation per method-table entry.
//
// Every operation has the same shape: it receives the client's argument list as it was sent and
// reads it by position, does its work, and answers a value or nothing. Failures follow the handler
// convention (base/failure.h): the operation writes "kind ==> text" and its own error line and
// answers nothing.
//
// Thread rule: operations run with odb::storeMutex() held by their caller: the request server's
// dispatcher for client requests, the pack thread around pack(), the start-up registration exchange
// around getregisterdetails(). They never take the lock themselves.
#pragma once

#include <string>

#include "applog/app_log.h"
#include "base/value.h"
#include "handler/calendar/calendar_services.h"
#include "handler/handler.h"

namespace domivo::handler::calendar {

class CalendarHandler : public Handler, public CalendarServices {
 public:
  CalendarHandler();

  Value processRequest(const std::string& methodName, const Value& args) override;

  // ---- operations (args: the client's argument list; REQUIRES: odb::storeMutex() held) ----
  // Writes a greeting line to standard output and answers "Hello..............".
  Value testMethod(const Value& args);
  // Packs the object store, then commits the calling thread's transaction. Answers nothing.
  Value pack(const Value& args) override;
  // [regLoginName, regJabberId, regLocation, regGuid, flag], or "null" when no login name is stored.
  Value getregisterdetails(const Value& args) override;
  // args[0]: the messaging server address, kept as jabberServerUrl for the life of the process.
  Value setJabberName(const Value& args) override;

  // ---- direct entries (REQUIRES: odb::storeMutex() held) ----
  // The root value under key, or nothing ("NO KEY FOUND" to standard output) when absent.
  Value getRootData(const std::string& key);

 private:
  static const MethodTable<CalendarHandler>& table();

  // ---- has its own synchronization ----
  applog::Log log_App;
};

}  // namespace domivo::handler::calendar
