// Feeds arbitrary header values to the readers of conditional and compressed GETs: the input's first
// three lines are Accept-Encoding, If-None-Match and If-Modified-Since of a GET of the family feed.
// Never a crash; 304 only when If-None-Match names the feed's tag (or, without one, the date is not
// before Last-Modified), with no body; a gzip body only when Content-Encoding says so. The rest of the
// input is also read directly as an If-None-Match list against its own first item.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/feed_store.h"
#include "rpc/http_cache.h"
#include "service/feed_get.h"

namespace {

std::string headerOf(const domivo::rpc::HttpReply& reply, std::string_view name) {
  for (const auto& [n, v] : reply.headers) {
    if (n == name) return v;
  }
  return "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace domivo;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  rpc::HttpRequest request;
  request.method = "GET";
  request.target = fuzzing::withToken("/ical/{token}/family.ics");
  const std::string_view names[] = {"Accept-Encoding", "If-None-Match", "If-Modified-Since"};
  for (std::string_view name : names) {
    std::string_view value = fuzzing::takePart(input);
    if (!value.empty()) request.headers.emplace_back(std::string(name), std::string(value));
  }
  const std::optional<rpc::HttpReply> reply = service::serveFeed(request);
  if (!reply || (reply->status != 200 && reply->status != 304)) std::abort();
  const std::string etag = headerOf(*reply, "ETag");
  const std::string ifNoneMatch = request.header("If-None-Match");
  if (!ifNoneMatch.empty() && (reply->status == 304) != rpc::ifNoneMatchNames(ifNoneMatch, etag))
    std::abort();
  if (reply->status == 304 && !reply->body.empty()) std::abort();
  const bool gzipped = headerOf(*reply, "Content-Encoding") == "gzip";
  if (reply->status == 200 && gzipped != reply->body.starts_with("\x1f\x8b")) std::abort();

  const std::vector<std::string_view> items = rpc::headerItems(input);
  for (std::string_view item : items) {
    if (item.empty() || item.front() == ' ' || item.back() == ' ') std::abort();
  }
  if (!items.empty() && items.front().front() == '"' && !rpc::ifNoneMatchNames(input, items.front())) {
    std::abort();
  }
  return 0;
}
