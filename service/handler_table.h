// The handlers the request server may call, by their handler names ("handler.CalendarHandler", ...).
//
// Each handler is created on first use and kept for the life of the process (handlers keep no
// per-request state). Only the seven handler names are ever resolved, and only those whose handler
// is built into this executable; every other name, however it looks, resolves to nothing.
//
// Thread rule: findHandler() may be called from any thread; creation is guarded by the table's own
// lock. What a handler's operations may touch is the handler's affair (see handler/handler.h).
#pragma once

#include <string>

#include "handler/handler.h"

namespace domivo::service {

// One of the seven handler names (whether or not its handler is built in).
bool isHandlerName(const std::string& objName);

// The process-wide handler for objName, or nullptr.
handler::Handler* findHandler(const std::string& objName);

}  // namespace domivo::service
