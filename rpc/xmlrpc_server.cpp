#include "rpc/xmlrpc_server.h"

namespace domivo::rpc {
void XmlRpcDispatcher::add(const std::string& name, Method m) { methods_[name] = std::move(m); }
HttpReply XmlRpcDispatcher::handle(const HttpRequest&) const { return {}; }
std::string XmlRpcDispatcher::answer(const std::string&, const std::vector<Value>&) const { return {}; }
void requireParamCount(const std::string&, const std::vector<Value>&, size_t) {}
}  // namespace domivo::rpc
