#include "rpc/http_gzip.h"

#include <zlib.h>

#include <cstdlib>
#include <limits>

#include "base/errors.h"
#include "base/text.h"
#include "rpc/http_cache.h"

namespace domivo::rpc {

namespace {

bool namesContentEncoding(const HttpReply& reply) {
  for (const auto& [name, value] : reply.headers) {
    if (lowerAscii(name) == "content-encoding") return true;
  }
  return false;
}

}  // namespace

std::string gzip(std::string_view data, int level) {
  if (data.size() > std::numeric_limits<uInt>::max() / 2) throw IOError("gzip: body too large");
  z_stream zs{};
  // 15 window bits + 16: the gzip wrapper instead of zlib's own.
  if (deflateInit2(&zs, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw IOError("gzip: deflateInit2 failed");
  }
  std::string out(deflateBound(&zs, static_cast<uLong>(data.size())), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  // deflateBound() leaves room for the whole output, so one call finishes the stream.
  const int rc = deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) throw IOError("gzip: deflate did not finish");
  return out;
}

bool acceptsGzip(std::string_view acceptEncoding) {
  bool star = false;
  for (std::string_view item : headerItems(acceptEncoding)) {
    const size_t semi = item.find(';');
    const std::string coding = lowerAscii(trim(item.substr(0, semi)));
    double q = 1.0;
    if (semi != std::string_view::npos) {
      const std::string params = lowerAscii(item.substr(semi + 1));
      if (const size_t at = params.find("q="); at != std::string::npos)
        q = std::atof(params.c_str() + at + 2);
    }
    if (coding == "gzip" || coding == "x-gzip") return q > 0;
    if (coding == "*") star = q > 0;
  }
  return star;
}

void gzipIfAccepted(const HttpRequest& request, HttpReply& reply, int level) {
  if (reply.status != 200 || reply.raw || reply.body.size() < kGzipMinBytes) return;
  if (namesContentEncoding(reply) || !acceptsGzip(request.header("Accept-Encoding"))) return;
  reply.body = gzip(reply.body, level);
  reply.headers.emplace_back("Content-Encoding", "gzip");
  // The answer depends on the request's Accept-Encoding: a cache in between must not hand the
  // compressed one to a client that did not ask for it.
  reply.headers.emplace_back("Vary", "Accept-Encoding");
}

}  // namespace domivo::rpc
