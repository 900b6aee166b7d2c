#include "rpc/xmlrpc_client.h"

#include "base/errors.h"
#include "rpc/curl_easy.h"
#include "rpc/xmlrpc.h"

namespace domivo::rpc {

XmlRpcClient::XmlRpcClient(std::string url, std::chrono::seconds timeout)
    : url_(std::move(url)), timeout_(timeout) {}

Value XmlRpcClient::call(const std::string& methodName, const std::vector<Value>& params) {
  detail::CurlRequest request;
  request.url = url_;
  request.timeout = timeout_;
  request.post = true;
  request.body = encodeCall(methodName, params);
  // "Expect:" switches off curl's 100-continue handshake, which would stall large calls against
  // servers that do not answer it.
  request.headers = {"Content-Type: text/xml", "Expect:"};
  request.maxReplyBytes = kMaxDocumentBytes;
  detail::CurlReply reply = detail::perform(request);
  if (reply.status != 200) throw IOError("HTTP status " + std::to_string(reply.status));
  return parseResponse(reply.body);
}

}  // namespace domivo::rpc
