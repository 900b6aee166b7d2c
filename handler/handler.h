// What every request handler is: a named unit answering processRequest(methodName, args) through its
// one method table.
//
// Every handler has the same shape: a static MethodTable, operations registered through the adapters
// below, processRequest that only looks the name up (inside the handler's "processrequest" failure
// edge where the handler has one), and operations that follow the one failure convention: each runs
// inside its handler's FailureEdge (below), the one place that catches.
//
// Thread rule: the request server's dispatcher (service/dv_request_handler.h) is the one holder of
// odb::storeMutex() while a handler runs and while its answer is encoded (an answer may be a stored
// list or map itself); handler operations never take it themselves. Code that calls a handler outside
// a client request (the pack thread, the messaging start-up thread, the start-up registration
// exchange, another handler's direct entry) holds the lock at its own call site.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "applog/app_log.h"
#include "base/errors.h"
#include "base/failure.h"
#include "base/value.h"
#include "odb/store.h"

namespace domivo::handler {

// Where an operation's failure lines go: the application log, standard output (toConsole), or both
// (standard output first).
enum class Report { kLog, kConsole, kConsoleAndLog };

// The sink of a report kind. The log lines go to the one shared application log, the file every
// handler's log_App handle writes to.
inline FailureSink sinkFor(Report report) {
  switch (report) {
    case Report::kLog:
      return [](const std::string& line) { applog::Log().write(line); };
    case Report::kConsole:
      return toConsole;
    case Report::kConsoleAndLog:
      break;
  }
  return [](const std::string& line) {
    toConsole(line);
    applog::Log().write(line);
  };
}

// A handler's failure edge: where its operations' failure lines go, and how an operation's error line
// is made of its method name. Each handler keeps one as a constant next to its other texts, so its
// error lines stand there whole:
//   constexpr FailureEdge kEdge{Report::kLog, "error :  class  addressBookHandler;  method   ", ";"};
//   kEdge.run("getContactList", ...)  writes  "error :  class  addressBookHandler;  method   getContactList;"
// A handler whose error lines share no frame keeps errorPrefix and errorSuffix empty and names the
// whole line in place of the method.
struct FailureEdge {
  Report report;
  std::string_view errorPrefix;
  std::string_view errorSuffix = "";

  // The error line of the operation named method.
  std::string errorLine(std::string_view method) const {
    std::string line(errorPrefix);
    line += method;
    line += errorSuffix;
    return line;
  }

  // Runs body and answers its result. When it throws, writes "kind ==> text" and then the error line
  // of method, and answers nothing (guarded()). An empty method writes no error line: only
  // "kind ==> text" (an operation whose failure has no line of its own).
  // An operation's body, which runs under the store lock, is declared [&]() REQUIRES(odb::storeMutex())
  // inside an operation that REQUIRES it; run, like guarded(), takes that rule on trust (a handler
  // also runs network calls through its edge, without the lock).
  template <class Body>
  Value run(std::string_view method, Body&& body) const NO_THREAD_SAFETY_ANALYSIS {
    return guarded(sinkFor(report), method.empty() ? std::string() : errorLine(method),
                   std::forward<Body>(body));
  }
};

class Handler {
 public:
  virtual ~Handler() = default;
  // Runs the operation named methodName with the client's third XML-RPC parameter as it was sent.
  // Answers nothing (Value()) for a method it does not know. Errors the operation does not catch
  // itself pass through to the request server, which answers them as faults.
  virtual Value processRequest(const std::string& methodName, const Value& args)
      REQUIRES(odb::storeMutex()) = 0;
};

// A handler's method table: exact method name -> adapter that runs one operation with the client's
// argument list (spread<&H::op> or wholeList<&H::op>, below). Each handler keeps one, as a function-local
// static, and its processRequest only looks the name up here.
template <class H>
class MethodTable {
 public:
  using Method = Value (*)(H& self, const Value& args);
  MethodTable(std::initializer_list<std::pair<const std::string, Method>> entries) : methods_(entries) {}
  // Answers nothing when the name is not in the table. The adapters are called through a pointer,
  // which the compiler cannot follow, so their REQUIRES(odb::storeMutex()) is checked here at run time
  // (processRequest calls this from a failure edge's body, which the compiler does not follow either).
  Value dispatch(H& self, const std::string& name, const Value& args) const {
    odb::storeMutex().AssertHeld();
    auto it = methods_.find(name);
    if (it == methods_.end()) return Value();
    return it->second(self, args);
  }
  bool has(const std::string& name) const { return methods_.count(name) != 0; }

 private:
  std::map<std::string, Method, std::less<>> methods_;
};

// Calls an operation that takes its arguments one by one with the elements of the client's argument
// list, as a call with the list spread out would: TypeError when args is not a list or its length
// differs from the operation's number of parameters.
template <class H, class... P>
Value callSpread(H& self, Value (H::*op)(P...), const Value& args) REQUIRES(odb::storeMutex()) {
  const auto& list = args.asList();
  if (list->size() != sizeof...(P)) {
    throw TypeError("takes exactly " + std::to_string(sizeof...(P)) + " arguments (" +
                    std::to_string(list->size()) + " given)");
  }
  return [&]<size_t... I>(std::index_sequence<I...>) { return (self.*op)(list->items()[I]...); }
  (std::index_sequence_for<P...>{});
}

namespace detail {
template <class Op>
struct OwnerOf;
template <class H, class... P>
struct OwnerOf<Value (H::*)(P...)> {
  using type = H;
};
}  // namespace detail

// The handler class of an operation.
template <auto Op>
using OwnerOf = typename detail::OwnerOf<decltype(Op)>::type;

// Method-table adapters run from processRequest, so under the store lock like the operations they call.

// Method-table adapter: the operation receives the client's arguments one by one (callSpread).
template <auto Op>
Value spread(OwnerOf<Op>& self, const Value& args) REQUIRES(odb::storeMutex()) {
  return callSpread(self, Op, args);
}

// Method-table adapter: the operation receives the first elements of the client's argument list, one
// per parameter, as a call indexing args[0], args[1], ... would: IndexError when the list is shorter,
// elements past the last parameter are ignored.
template <auto Op>
Value positional(OwnerOf<Op>& self, const Value& args) REQUIRES(odb::storeMutex()) {
  return [&]<class H, class... P>(Value (H::*op)(P...)) {
    const auto& list = args.asList();
    if (list->size() < sizeof...(P)) throw IndexError("list index out of range");
    return [&]<size_t... I>(std::index_sequence<I...>) { return (self.*op)(list->items()[I]...); }
    (std::index_sequence_for<P...>{});
  }(Op);
}

// Method-table adapter: the operation receives the client's argument list as it was sent and reads
// it by position itself (the calendar's operations, whose argument faults they log themselves).
template <auto Op>
Value wholeList(OwnerOf<Op>& self, const Value& args) REQUIRES(odb::storeMutex()) {
  return (self.*Op)(args);
}

}  // namespace domivo::handler
