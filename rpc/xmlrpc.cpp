#include "rpc/xmlrpc.h"

namespace domivo::rpc {
MethodCall parseMethodCall(std::string_view) { throw ParseError("not implemented"); }
std::string encodeResponse(const Value&) { return {}; }
std::string encodeFault(int, const std::string&) { return {}; }
std::string encodeCall(const std::string&, const std::vector<Value>&) { return {}; }
Value parseResponse(std::string_view) { throw ParseError("not implemented"); }
std::string encodeValue(const Value&) { return {}; }
std::string encodeParams(const std::vector<Value>&) { return {}; }
}  // namespace domivo::rpc
