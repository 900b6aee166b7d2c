// Plain HTTP GET for the feeds and file fetches (libcurl). Proxy environment variables are honoured;
// redirects are followed (http and https only, at most 5).
#pragma once

#include <chrono>
#include <stop_token>
#include <string>

namespace domivo::rpc {

// The body of url. Throws IOError for transport errors (curl's text), HTTP statuses of 400 and above
// ("HTTP status NNN"), bodies larger than 64 MiB, and URLs of other schemes than http and https.
std::string httpGet(const std::string& url, std::chrono::seconds timeout);

// Limits of one outside fetch (feeds, picture copies).
struct FetchLimits {
  std::chrono::milliseconds connectTimeout{4000};
  std::chrono::milliseconds totalTimeout{10000};
  size_t maxBytes = 4 * 1024 * 1024;
  // A stop requested here abandons the fetch within about a second.
  std::stop_token stop;
};

// The body of url within limits, no redirects followed. Throws IOError like httpGet, and for a body
// larger than limits.maxBytes, a time limit run out or a stop requested.
std::string httpGetLimited(const std::string& url, const FetchLimits& limits);

}  // namespace domivo::rpc
