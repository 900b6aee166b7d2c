// Thin adapter over one libcurl easy transfer: the library's global set-up, its handle and its error
// texts stay here. Used by the XML-RPC client and httpGet.
#pragma once

#include <chrono>
#include <stop_token>
#include <string>
#include <vector>

namespace domivo::rpc::detail {

struct CurlRequest {
  std::string url;
  std::chrono::milliseconds timeout{30000};
  std::chrono::milliseconds connectTimeout{0};  // 0: libcurl's own connect limit
  bool post = false;
  std::string body;                  // POST body
  std::vector<std::string> headers;  // extra request headers, "Name: value"
  bool followRedirects = false;
  size_t maxReplyBytes = 64 * 1024 * 1024;
  // A stop requested here abandons the transfer (IOError) within about a second, connect included.
  std::stop_token stop;
};

struct CurlReply {
  long status = 0;
  std::string body;
};

// Performs the transfer; IOError with curl's text for transport errors. Any HTTP status is returned.
CurlReply perform(const CurlRequest& request);

}  // namespace domivo::rpc::detail
