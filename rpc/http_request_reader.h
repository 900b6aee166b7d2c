// The request reading of HttpServer as a plain function over bytes, for fuzzing and tests: the same
// parser, limits and refusal statuses the server uses on its connections.
#pragma once

#include <string_view>

#include "rpc/http_server.h"

namespace domivo::rpc::detail {

struct ParsedRequest {
  // 200: a complete request; 400 or 413: the server would refuse it with this status; 0: the bytes end
  // before the request does (the server would wait, then close on its deadline).
  int status = 0;
  HttpRequest request;
};

ParsedRequest parseRequestBytes(std::string_view bytes, const HttpLimits& limits);

}  // namespace domivo::rpc::detail
