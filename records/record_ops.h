// What record operations need from around them: the application log for their failure lines and the
// store's commit for the operations that commit themselves. Operations that catch their own errors
// use the one failure helper (base/failure.h) with recordLog as its sink.
//
// Thread rule: record operations run with odb::storeMutex() held (the request thread holds it while a
// handler runs); they never take it themselves.
#pragma once

#include <string>

#include "base/failure.h"
#include "odb/store.h"

namespace domivo::records {

// Writes one line to the application log.
void recordLog(const std::string& text);

// Commits the calling thread's transaction on the process connection. IOError when the store cannot
// be opened; the commit's own IOError passes through.
void commitCurrent() REQUIRES(odb::storeMutex());

}  // namespace domivo::records
