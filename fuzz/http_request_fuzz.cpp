// Fuzzes the server's request reading (parser, limits, refusal statuses) with any bytes.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "rpc/http_request_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace domivo::rpc;
  // Kept small so that inputs of a few kilobytes can already exceed them.
  HttpLimits limits;
  limits.maxHeaderBytes = 1024;
  limits.maxBodyBytes = 4096;
  detail::ParsedRequest parsed =
      detail::parseRequestBytes(std::string_view(reinterpret_cast<const char*>(data), size), limits);
  switch (parsed.status) {
    case 0:
    case 400:
    case 413:
      break;
    case 200:
      // Only an accepted request is inspected: a body of exactly 4096 bytes passes, 4097 aborts.
      if (parsed.request.body.size() > limits.maxBodyBytes || parsed.request.method.empty()) std::abort();
      break;
    default:
      // A status not listed above counts as a failure, so a new refusal status in the parser needs
      // its own case here.
      std::abort();
  }
  return 0;
}
