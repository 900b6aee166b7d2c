// Feeds arbitrary requests (fuzz_request.h) to the request server's router: uploads, the web app's
// files, the calendar feed ("{token}" stands for its token), pictures and XML-RPC. Never a crash, and
// only the statuses the routes answer. XML-RPC bodies have their own target (xmlrpc_fuzz): here a POST
// outside "/app" carries no body, so no handler operation runs and nothing leaves the machine.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include "fuzz/feed_store.h"
#include "fuzz/fuzz_request.h"
#include "service/dv_request_handler.h"
#include "service/listener.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace domivo;
  static const rpc::HttpServer::Handler route = [] {
    fuzzing::feedStoreToken();
    fuzzing::enterWorkDir();
    static service::DVRequestHandler dispatch;
    return service::requestServerHandler(dispatch);
  }();
  rpc::HttpRequest request =
      fuzzing::requestFrom(std::string_view(reinterpret_cast<const char*>(data), size));
  request.target = fuzzing::withToken(request.target);
  if (request.method != "GET" && !request.target.starts_with("/app")) request.body.clear();
  const rpc::HttpReply reply = route(request);
  static const std::set<int> kStatuses = {200, 301, 302, 304, 400, 403, 404, 405, 413, 415, 500, 501};
  if (!kStatuses.contains(reply.status)) {
    std::fprintf(stderr, "unexpected status %d\n", reply.status);
    std::abort();
  }
  // Uploads that were stored are removed again, so a long run does not fill the disk.
  std::error_code ec;
  std::filesystem::remove_all(fuzzing::workDir() / "uploads", ec);
  return 0;
}
