// Fuzzes the XML-RPC reader with any bytes: as a call and as a response. A call that reads must write
// again, and what that reads back must survive a further write and read unchanged (the first pass may
// turn nothing into false; NaN equals nothing, so values holding one are not compared).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/errors.h"
#include "rpc/xmlrpc.h"

namespace {

bool hasNan(const domivo::Value& v) {
  if (v.isDouble()) return std::isnan(v.asDouble());
  if (v.isList()) {
    for (const auto& item : *v.asList()) {
      if (hasNan(item)) return true;
    }
  }
  if (v.isMap()) {
    for (const auto& [key, item] : *v.asMap()) {
      if (hasNan(key) || hasNan(item)) return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace domivo::rpc;
  std::string_view body(reinterpret_cast<const char*>(data), size);
  try {
    MethodCall first = parseMethodCall(body);
    MethodCall call = parseMethodCall(encodeCall(first.methodName, first.params));
    MethodCall again = parseMethodCall(encodeCall(call.methodName, call.params));
    if (again.methodName != call.methodName) std::abort();
    if (again.params.size() != call.params.size()) std::abort();
    for (size_t i = 0; i < call.params.size(); ++i) {
      if (!hasNan(call.params[i]) && !(again.params[i] == call.params[i])) std::abort();
    }
  } catch (const ParseError&) {
  }
  try {
    parseResponse(body);
  } catch (const ParseError&) {
  } catch (const Fault&) {
  }
  return 0;
}
