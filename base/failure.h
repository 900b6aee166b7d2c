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
#include <iostream>
#include <string>
#include <string_view>
#include <utility>

#include "base/errors.h"
#include "base/thread_annotations.h"
#include "base/value.h"

namespace domivo {

// Where an operation's failure lines go, one line per call.
using FailureSink = std::function<void(const std::string& line)>;

// The console sink: the line and its end to standard output in one write (standard output is
// unbuffered in the service, where two writes cost two system calls and can be split by another
// thread's output).
// A write that failed (a full disk) leaves the stream's error state set; it is cleared first, so the
// lines after the disk has room again are written.
inline void toConsole(const std::string& line) {
  std::cout.clear();
  std::cout << (line + '\n') << std::flush;
}

// Runs body and answers its result; when it throws a std::exception, writes describe(e) and then
// errorLine to sink and answers nothing (Value()). An operation whose failure has no line of its own
// passes an empty errorLine: then only describe(e) is written. A sink that fails (its log is on a full
// disk) loses the lines but never turns the answer of nothing into an error.
//
// A body that runs under a lock is declared so ([&]() REQUIRES(mu) { ... }) inside a function that
// REQUIRES the lock too; guarded() runs it at once and does not require the lock itself (bodies also
// run without one), so the compiler takes the body's rule on trust here and checks it at the
// function around the call.
template <class Body>
Value guarded(const FailureSink& sink, std::string_view errorLine, Body&& body) NO_THREAD_SAFETY_ANALYSIS {
  try {
    return std::forward<Body>(body)();
  } catch (const std::exception& e) {
    try {
      sink(describe(e));
      if (!errorLine.empty()) sink(std::string(errorLine));
    } catch (const std::exception&) {
      // Nowhere left to write them.
    }
    return Value();
  }
}

}  // namespace domivo
