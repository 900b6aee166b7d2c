// The one failure convention of operations that catch their own failures (handler operations, the
// record operations that log instead of raising).
//
// Inside an operation, failures are C++ exceptions of the kinds in base/errors.h. At the operation's
// edge, guarded() catches them, writes "kind ==> text" (describe()) and then the operation's own error
// line to a sink, and answers nothing. Where the lines go (application log, standard output, both)
// is the operation's affair.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "base/errors.h"
#include "base/value.h"

namespace domivo {

// Where an operation's failure lines go, one line per call.
using FailureSink = std::function<void(const std::string& line)>;

// Runs body and answers its result; when it throws a std::exception, writes describe(e) and then
// errorLine to sink and answers nothing (Value()).
template <class Body>
Value guarded(const FailureSink& sink, std::string_view errorLine, Body&& body) {
  try {
    return std::forward<Body>(body)();
  } catch (const std::exception& e) {
    sink(describe(e));
    sink(std::string(errorLine));
    return Value();
  }
}

}  // namespace domivo
