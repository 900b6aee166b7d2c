#include "rpc/xmlrpc_server.h"

#include "base/errors.h"
#include "base/text.h"
#include "rpc/xmlrpc.h"

namespace domivo::rpc {

namespace {
constexpr int kFaultCode = 1;
constexpr const char* kNotXmlBody = "XML-RPC calls are sent as text/xml\n";
}  // namespace

bool isXmlContentType(std::string_view contentType) {
  const std::string type = lowerAscii(trim(contentType.substr(0, contentType.find(';'))));
  return type == "text/xml" || type == "application/xml";
}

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
  if (!isXmlContentType(request.header("Content-Type"))) {
    return HttpReply{403, kNotXmlBody, "text/plain; charset=utf-8", false, {}};
  }
  MethodCall call;
  try {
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
