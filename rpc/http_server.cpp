#include "rpc/http_server.h"

namespace domivo::rpc {
struct HttpServer::Impl {};
HttpServer::HttpServer(const std::string&, int, Handler, HttpLimits) {}
HttpServer::~HttpServer() = default;
int HttpServer::port() const { return 0; }
void HttpServer::serve(const std::function<bool()>&) {}
void HttpServer::stop() {}
}  // namespace domivo::rpc
