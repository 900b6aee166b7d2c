// Plain HTTP GET for the feeds and file fetches (libcurl). Proxy environment variables are honoured;
// redirects are followed (http and https only, at most 5).
#pragma once

#include <chrono>
#include <string>

namespace domivo::rpc {

// The body of url. Throws IOError for transport errors (curl's text), HTTP statuses of 400 and above
// ("HTTP status NNN"), bodies larger than 64 MiB, and URLs of other schemes than http and https.
std::string httpGet(const std::string& url, std::chrono::seconds timeout);

}  // namespace domivo::rpc
