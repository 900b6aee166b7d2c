// Feeds arbitrary request paths to the calendar feed's route ("{token}" in the input stands for the
// store's feed token): never a crash, nothing but 200 or 404 (or no answer outside "/ical/"), and 200
// only for a path that carries the token.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/feed_store.h"
#include "service/feed_get.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace domivo;
  rpc::HttpRequest request;
  request.method = "GET";
  request.target = fuzzing::withToken(std::string(reinterpret_cast<const char*>(data), size));
  const std::optional<rpc::HttpReply> reply = service::serveFeed(request);
  if (!reply) {
    if (request.target.starts_with("/ical/")) std::abort();
    return 0;
  }
  if (reply->status != 200 && reply->status != 404) std::abort();
  if (reply->status == 200 && request.target.find(fuzzing::feedStoreToken()) == std::string::npos)
    std::abort();
  return 0;
}
