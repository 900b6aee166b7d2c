// Requests per second and latency of a trivial XML-RPC call over fresh HTTP/1.0 connections on loopback:
// through HttpServer + XmlRpcDispatcher, and, in the same run, through a bare Beast server that answers
// a fixed reply without parsing the call (the limit).
//
// Each benchmark iteration is one request: connect, send, read until the server closes. Client threads
// keep the server busy; p50/p99 are per-thread latencies in microseconds, averaged over the threads.

// clang-format off
#include <utility>  // first: Boost 1.74 Asio uses std::exchange without including it
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
// clang-format on

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "rpc/http_server.h"
#include "rpc/xmlrpc.h"
#include "rpc/xmlrpc_server.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using domivo::Value;

const std::string kCall = domivo::rpc::encodeCall("ping", {});
const std::string kRequest =
    "POST /RPC2 HTTP/1.0\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(kCall.size()) +
    "\r\n\r\n" + kCall;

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

// The bare operation underneath: one thread, blocking Beast read of the request, a fixed reply, close.
class BareBeastServer {
 public:
  BareBeastServer() : acceptor_(ioc_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
    reply_.version(10);
    reply_.result(http::status::ok);
    reply_.set(http::field::content_type, "text/xml");
    reply_.body() = domivo::rpc::encodeResponse(Value(1));
    reply_.prepare_payload();
    thread_ = std::thread([this] { run(); });
  }
  ~BareBeastServer() {
    stopping_ = true;
    try {
      // Wake the blocking accept.
      tcp::socket s(ioc_);
      s.connect(acceptor_.local_endpoint());
    } catch (...) {
    }
    thread_.join();
  }
  int port() const { return acceptor_.local_endpoint().port(); }

 private:
  void run() {
    while (!stopping_) {
      beast::error_code ec;
      tcp::socket socket(ioc_);
      acceptor_.accept(socket, ec);
      if (ec) continue;
      beast::flat_buffer buffer;
      http::request<http::string_body> req;
      http::read(socket, buffer, req, ec);
      if (!ec) http::write(socket, reply_, ec);
      socket.shutdown(tcp::socket::shutdown_send, ec);
    }
  }

  asio::io_context ioc_;
  tcp::acceptor acceptor_;
  http::response<http::string_body> reply_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// One request over a fresh connection; false when the reply was not a 200.
bool oneRequest(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok =
      ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::send(fd, kRequest.data(), kRequest.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(kRequest.size());
  std::string reply;
  char buf[4096];
  ssize_t n;
  while (ok && (n = ::recv(fd, buf, sizeof buf, 0)) > 0) reply.append(buf, static_cast<size_t>(n));
  ::close(fd);
  return ok && reply.rfind("HTTP/1.0 200", 0) == 0;
}

template <class Server>
void runLoad(benchmark::State& state) {
  static Server* server = nullptr;
  if (state.thread_index() == 0) server = new Server();  // shared by the client threads of this run
  // Google Benchmark starts every thread's loop together, after thread 0's set-up above.
  std::vector<double> latencies;
  int failures = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    if (!oneRequest(server->port())) ++failures;
    latencies.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(latencies.begin(), latencies.end());
  auto pct = [&](double p) {
    return latencies.empty() ? 0.0 : latencies[static_cast<size_t>(p * (latencies.size() - 1))];
  };
  state.counters["p50_us"] = benchmark::Counter(pct(0.50), benchmark::Counter::kAvgThreads);
  state.counters["p99_us"] = benchmark::Counter(pct(0.99), benchmark::Counter::kAvgThreads);
  state.counters["failures"] = benchmark::Counter(failures);
  state.SetItemsProcessed(state.iterations());
  if (state.thread_index() == 0) {
    delete server;
    server = nullptr;
  }
}

void BM_XmlRpcThroughHttpServer(benchmark::State& state) { runLoad<DomivoServer>(state); }
void BM_BareBeastFixedReply(benchmark::State& state) { runLoad<BareBeastServer>(state); }

BENCHMARK(BM_BareBeastFixedReply)->Threads(4)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_XmlRpcThroughHttpServer)->Threads(4)->UseRealTime()->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
