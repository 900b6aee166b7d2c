// Plain HTTP GET for the feeds and file fetches (libcurl). Proxy environment variables are honoured;
// redirects are followed (http and https only, at most 5).
#pragma once

#include <chrono>
#include <string>

namespace domivo::rpc {

// The body of url. Throws IOError for transport errors (curl's text), HTTP statuses of 400 and above
// ("HTTP status NNN"), bodies larger than 64 MiB, and URLs of other schemes than http and https.
std::string httpGet(const std::string& url, std::chrono::seconds timeout);

// Limits of one outside fetch (feeds, picture copies).
struct FetchLimits {
  std::chrono::seconds connectTimeout{4};
  std::chrono::seconds totalTimeout{10};
  size_t maxBytes = 4 * 1024 * 1024;
};

// The body of url within limits, no redirects followed. Throws IOError like httpGet, and for a body
// larger than limits.maxBytes or a time limit run out.
std::string httpGetLimited(const std::string& url, const FetchLimits& limits);

}  // namespace domivo::rpc
