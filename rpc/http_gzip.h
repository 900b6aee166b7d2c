// gzip content coding for HTTP answers (zlib): the one place that compresses a reply body and reads a
// client's Accept-Encoding.
#pragma once

#include <string>
#include <string_view>

#include "rpc/http_server.h"

namespace domivo::rpc {

// Bodies shorter than this stay plain even for a client that accepts gzip: the gzip wrapper and the
// extra header cost about as much as compression saves.
inline constexpr size_t kGzipMinBytes = 1024;

// data in the gzip format (RFC 1952). level: zlib's 1 (fastest) to 9 (smallest). Throws IOError when
// zlib fails (out of memory).
std::string gzip(std::string_view data, int level = 6);

// Whether an Accept-Encoding value allows gzip ("gzip", "x-gzip" or "*", with a q value above 0).
bool acceptsGzip(std::string_view acceptEncoding);

// Compresses reply's body in place, and names the coding in its headers, when request accepts gzip,
// the reply is a 200 that is not raw, carries no Content-Encoding yet and is at least kGzipMinBytes
// long. Any other reply is left exactly as it is, byte for byte. level as for gzip().
void gzipIfAccepted(const HttpRequest& request, HttpReply& reply, int level = 6);

}  // namespace domivo::rpc
