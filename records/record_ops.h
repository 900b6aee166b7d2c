// What record operations need from around them: the application log for their failure lines, the
// store's commit for the operations that commit themselves, and the one failure convention of record
// operations that catch their own errors.
//
// Thread rule: record operations run with odb::storeMutex() held (the request thread holds it while a
// handler runs); commitCurrent() takes it again (it is recursive) so that a caller outside a handler
// stays correct.
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "base/value.h"

namespace domivo::records {

// Writes one line to the application log.
void recordLog(const std::string& text);

// Commits the calling thread's transaction on the process connection. IOError when the store cannot
// be opened; the commit's own IOError passes through.
void commitCurrent();

// Runs body; when it throws, writes "kind ==> text" and then errorLine to the application log and
// answers nothing.
template <class Body>
Value loggedOperation(std::string_view errorLine, Body&& body) {
  try {
    return body();
  } catch (const std::exception& e) {
    recordLog(describe(e));
    recordLog(std::string(errorLine));
    return Value();
  }
}

}  // namespace domivo::records
