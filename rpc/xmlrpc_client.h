// Outgoing XML-RPC calls over HTTP (libcurl). Proxy environment variables (http_proxy, https_proxy,
// no_proxy) are honoured.
//
// Thread rule: call() may run on several threads at once; each call uses its own connection.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "base/value.h"

namespace domivo::rpc {

class XmlRpcClient {
 public:
  explicit XmlRpcClient(std::string url, std::chrono::seconds timeout = std::chrono::seconds(30));

  // Calls methodName with params; nothing among the params is sent as boolean false. Throws Fault for
  // a fault reply, IOError for transport errors and HTTP statuses other than 200 (with curl's text),
  // ParseError for a reply that is not XML-RPC, TypeError for a parameter that cannot be written.
  Value call(const std::string& methodName, const std::vector<Value>& params);

  const std::string& url() const { return url_; }

 private:
  // constant after construction
  std::string url_;
  std::chrono::seconds timeout_;
};

}  // namespace domivo::rpc
