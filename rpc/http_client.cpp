/*
 * Fills in a CurlRequest, lets detail::perform run it, and returns the reply's body or turns a
 * status of 400 or more into an IOError.
 */
#include "rpc/http_client.h"

#include "base/errors.h"
#include "rpc/curl_easy.h"

namespace domivo::rpc {

std::string httpGet(const std::string& url, std::chrono::seconds timeout) {
  detail::CurlRequest request;
  request.url = url;
  request.timeout = timeout;
  request.followRedirects = true;
  detail::CurlReply reply = detail::perform(request);
  if (reply.status >= 400) throw IOError("HTTP status " + std::to_string(reply.status));
  return std::move(reply.body);
}

std::string httpGetLimited(const std::string& url, const FetchLimits& limits) {
  detail::CurlRequest request;
  request.url = url;
  request.timeout = limits.totalTimeout;
  request.connectTimeout = limits.connectTimeout;
  request.maxReplyBytes = limits.maxBytes;
  request.stop = limits.stop;
  detail::CurlReply reply = detail::perform(request);
  // Redirects are not followed here, so a 302 passes this check and its own body is returned.
  if (reply.status >= 400) throw IOError("HTTP status " + std::to_string(reply.status));
  return std::move(reply.body);
}

}  // namespace domivo::rpc
