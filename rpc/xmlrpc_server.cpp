/*
 * Maps method names to functions and turns a request into its reply. handle() parses the body and
 * passes the call to answer(), which looks the method up, runs it and encodes either the result or
 * a fault, so whatever follows a successful parse goes out with status 200.
 */
#include "rpc/xmlrpc_server.h"

#include "base/errors.h"
#include "rpc/xmlrpc.h"

namespace domivo::rpc {

namespace {
constexpr int kFaultCode = 1;
}  // namespace

// A second add under the same name replaces the first method.
void XmlRpcDispatcher::add(const std::string& name, Method m) { methods_[name] = std::move(m); }

std::string XmlRpcDispatcher::answer(const std::string& methodName, const std::vector<Value>& params) const {
  auto it = methods_.find(methodName);
  if (it == methods_.end()) {
    return encodeFault(kFaultCode, "method \"" + methodName + "\" is not supported");
  }
  try {
    return encodeResponse(it->second(params));
  } catch (const std::exception& e) {
    return encodeFault(kFaultCode, faultText(e));
  } catch (...) {
    return encodeFault(kFaultCode, "Exception:unknown error");
  }
}

HttpReply XmlRpcDispatcher::handle(const HttpRequest& request) const {
  if (request.method != "POST") return HttpReply{501, "", "text/html", false, {}};
  MethodCall call;
  try {
    // Only parsing is guarded here, since answer() turns a method's exceptions into faults itself.
    call = parseMethodCall(request.body);
  } catch (const ParseError&) {
    return HttpReply{500, "", "text/html", false, {}};
  }
  return HttpReply{200, answer(call.methodName, call.params), "text/xml", false, {}};
}

void requireParamCount(const std::string& name, const std::vector<Value>& params, size_t count) {
  if (params.size() == count) return;
  throw TypeError(name + "() takes exactly " + std::to_string(count) + " argument" + (count == 1 ? "" : "s") +
                  " (" + std::to_string(params.size()) + " given)");
}

}  // namespace domivo::rpc
