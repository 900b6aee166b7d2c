#include "rpc/xmlrpc_client.h"

namespace domivo::rpc {
XmlRpcClient::XmlRpcClient(std::string url, std::chrono::seconds timeout) : url_(std::move(url)), timeout_(timeout) {}
Value XmlRpcClient::call(const std::string&, const std::vector<Value>&) { return {}; }
}  // namespace domivo::rpc
