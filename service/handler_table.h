// The handlers the request server may call, by their handler names ("handler.CalendarHandler", ...).
//
// Each handler is created on first use and kept for the life of the process (handlers keep no
// per-request state). Only the seven handler names are ever resolved, and only those whose handler
// is built into this executable; every other name, however it looks, resolves to nothing.
//
// Thread rule: findHandler() and calendarServices() may be called from any thread; a handler's
// creation is serialised by the language's rule for function-local statics. Running a handler's
// operations needs odb::storeMutex() held (handler/handler.h).
#pragma once

#include <string>

#include "handler/calendar/calendar_services.h"
#include "handler/handler.h"

namespace domivo::service {

// One of the seven handler names (whether or not its handler is built in).
bool isHandlerName(const std::string& objName);

// The process-wide handler for objName, or nullptr.
handler::Handler* findHandler(const std::string& objName);

// The process-wide calendar handler (the one findHandler("handler.CalendarHandler") answers), as the
// services the request server uses outside client requests. Throws what the handler's construction
// throws (IOError when the application log cannot be opened).
handler::calendar::CalendarServices& calendarServices();

}  // namespace domivo::service
