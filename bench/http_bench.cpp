// Requests per second and latency of a trivial XML-RPC call over fresh HTTP/1.0 connections on loopback:
// through HttpServer + XmlRpcDispatcher, and, in the same run, through a bare Beast server that answers
// a fixed reply without parsing the call (the limit).

#include <thread>
#include <vector>

#include "bench/http_load.h"
#include "rpc/http_server.h"
#include "rpc/xmlrpc.h"
#include "rpc/xmlrpc_server.h"

namespace {

using domivo::Value;
using domivo::bench::BareBeastServer;

const std::string kRequest = domivo::bench::postRequest(domivo::rpc::encodeCall("ping", {}));

// HttpServer with a dispatcher offering ping() -> 1, serving on its own thread.
class DomivoServer {
 public:
  DomivoServer()
      : server_("127.0.0.1", 0, [this](const domivo::rpc::HttpRequest& r) { return dispatcher_.handle(r); }) {
    dispatcher_.add("ping", [](const std::vector<Value>&) { return Value(1); });
    thread_ = std::thread([this] { server_.serve([] { return false; }); });
  }
  ~DomivoServer() {
    server_.stop();
    thread_.join();
  }
  int port() const { return server_.port(); }

 private:
  domivo::rpc::XmlRpcDispatcher dispatcher_;
  domivo::rpc::HttpServer server_;
  std::thread thread_;
};

void BM_XmlRpcThroughHttpServer(benchmark::State& state) {
  domivo::bench::runLoad<DomivoServer>(state, kRequest, [] { return std::make_unique<DomivoServer>(); });
}
void BM_BareBeastFixedReply(benchmark::State& state) {
  domivo::bench::runLoad<BareBeastServer>(state, kRequest, [] {
    return std::make_unique<BareBeastServer>(domivo::rpc::encodeResponse(Value(1)));
  });
}

BENCHMARK(BM_BareBeastFixedReply)->Threads(4)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_XmlRpcThroughHttpServer)->Threads(4)->UseRealTime()->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
