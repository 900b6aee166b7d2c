// What every request handler is: a named unit answering processRequest(methodName, args) through its
// method table, and the one failure convention of handler operations.
#pragma once

#include <exception>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "base/errors.h"
#include "base/value.h"

namespace domivo::handler {

class Handler {
 public:
  virtual ~Handler() = default;
  // Runs the operation named methodName with the client's third XML-RPC parameter as it was sent.
  // Answers nothing (Value()) for a method it does not know. Errors the operation does not catch
  // itself pass through to the request server, which answers them as faults.
  virtual Value processRequest(const std::string& methodName, const Value& args) = 0;
};

// A handler's method table: exact method name -> member function taking the argument list.
template <class H>
class MethodTable {
 public:
  using Method = Value (H::*)(const Value& args);
  MethodTable(std::initializer_list<std::pair<const std::string, Method>> entries) : methods_(entries) {}
  // Answers nothing when the name is not in the table.
  Value dispatch(H& self, const std::string& name, const Value& args) const {
    auto it = methods_.find(name);
    if (it == methods_.end()) return Value();
    return (self.*(it->second))(args);
  }
  bool has(const std::string& name) const { return methods_.count(name) != 0; }

 private:
  std::map<std::string, Method, std::less<>> methods_;
};

// Calls an operation that takes its arguments one by one with the elements of the client's argument
// list, as a call with the list spread out would: TypeError when args is not a list or its length
// differs from the operation's number of parameters.
template <class H, class... P>
Value callSpread(H& self, Value (H::*op)(P...), const Value& args) {
  const auto& list = args.asList();
  if (list->size() != sizeof...(P)) {
    throw TypeError("takes exactly " + std::to_string(sizeof...(P)) + " arguments (" +
                    std::to_string(list->size()) + " given)");
  }
  return [&]<size_t... I>(std::index_sequence<I...>) {
    return (self.*op)(list->items()[I]...);
  }(std::index_sequence_for<P...>{});
}

// Where an operation's failure lines go.
using FailureSink = std::function<void(const std::string& line)>;

// The edge of every handler operation: runs body; when it throws, writes "kind ==> text" and then the
// operation's own error line to sink, and answers nothing.
template <class Body>
Value guarded(const FailureSink& sink, std::string_view errorLine, Body&& body) {
  try {
    return body();
  } catch (const std::exception& e) {
    sink(describe(e));
    sink(std::string(errorLine));
    return Value();
  }
}

}  // namespace domivo::handler
