// What the request server needs from the calendar handler outside client requests: the stored
// registration details and the messaging server address of the start-up registration exchange, and
// the store's periodic pack. The calendar handler implements it; the handler table hands it out
// (service/handler_table.h), so the request server never needs the handler's concrete type.
//
// Each operation takes the argument list a client would send ([] or [name]) and follows the handler
// failure convention: a failure is written as its lines and answers nothing.
#pragma once

#include "base/value.h"
#include "odb/store.h"

namespace domivo::handler::calendar {

class CalendarServices {
 public:
  virtual ~CalendarServices() = default;

  // ---- REQUIRES: odb::storeMutex() held ----
  // [regLoginName, regJabberId, regLocation, regGuid, flag], or "null" when no login name is stored.
  virtual Value getregisterdetails(const Value& args) REQUIRES(odb::storeMutex()) = 0;
  // Packs the object store, then commits the calling thread's transaction. Answers nothing.
  virtual Value pack(const Value& args) REQUIRES(odb::storeMutex()) = 0;

  // ---- no lock needed (touches only the configuration record) ----
  // args[0]: the messaging server address, kept as jabberServerUrl for the life of the process.
  virtual Value setJabberName(const Value& args) = 0;
};

}  // namespace domivo::handler::calendar
