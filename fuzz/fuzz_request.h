// An HTTP request from fuzz bytes, in a loose form of the wire's: the first line is the method and the
// target separated by a blank, each further line up to an empty one is a header "Name: value", and
// what follows is the body. Header only.
#pragma once

#include <string>
#include <string_view>

#include "fuzz/fuzz_workdir.h"
#include "rpc/http_server.h"

namespace domivo::fuzzing {

inline rpc::HttpRequest requestFrom(std::string_view text) {
  rpc::HttpRequest request;
  std::string_view first = takePart(text);
  request.method = std::string(takePart(first, ' '));
  request.target = std::string(first);
  while (!text.empty()) {
    std::string_view line = takePart(text);
    if (line.empty()) break;
    std::string_view name = takePart(line, ':');
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    request.headers.emplace_back(std::string(name), std::string(line));
  }
  request.body = std::string(text);
  request.peer = "127.0.0.1";
  return request;
}

}  // namespace domivo::fuzzing
