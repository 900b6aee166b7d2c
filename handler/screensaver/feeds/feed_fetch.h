// Outside fetches of the screen-saver feeds and the files they keep on disk.
//
// Every fetch goes through libcurl (rpc/http_client.h) with the proxy of the environment (http_proxy,
// https_proxy, no_proxy), connect and total time limits and a size limit. Only http and https
// addresses are fetched. The feeds fetch only on the refresh worker (feed_refresher.h), never on the
// request thread.
//
// Cached files are replaced whole: the new bytes go to a temporary file beside the old one, which is
// then renamed over it, so a reader sees the old file or the new one and a failed fetch leaves the old
// file as it was.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "rpc/http_client.h"

namespace domivo::handler::screensaver::feeds {

// The body at url. IOError for an address that is not http or https, a transport failure, a time
// limit run out, a status of 400 or above, or a body over the size limit.
std::string fetchText(const std::string& url, const rpc::FetchLimits& limits = {});

// Replaces the file at path with bytes (temporary file and rename). IOError when it cannot.
void replaceFile(const std::string& path, std::string_view bytes);

// Fetches url into the file at path (fetchText, then replaceFile); the file is untouched on failure.
void fetchToFile(const std::string& url, const std::string& path, const rpc::FetchLimits& limits = {});

// Seconds since the file was last modified, by the application clock; nothing when it does not exist.
std::optional<double> fileAgeSeconds(const std::string& path);

// The whole text of a file. IOError when it cannot be read.
std::string readWholeFile(const std::string& path);

// "%xx" encoding of a query value (letters, digits and "-_.~" stay).
std::string encodeQueryValue(std::string_view value);

}  // namespace domivo::handler::screensaver::feeds
