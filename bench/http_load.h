// Shared pieces of the HTTP load benchmarks: a load client that sends one request per fresh connection,
// and the bare Beast server answering a fixed reply without parsing the call (the limit a server of
// ours is measured against).
//
// Each benchmark iteration is one request: connect, send, read until the server closes. Client threads
// keep the server busy; p50/p99 are per-thread latencies in microseconds, averaged over the threads.
#pragma once

// clang-format off
#include <utility>  // first: Boost 1.74 Asio uses std::exchange without including it
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
// clang-format on

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace domivo::bench {

// An HTTP/1.0 POST of an XML-RPC body.
inline std::string postRequest(const std::string& body) {
  return "POST /RPC2 HTTP/1.0\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

// One request over a fresh connection; false when it could not connect or the reply was not a 200.
inline bool oneRequest(int port, const std::string& request) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
  std::string reply;
  char buf[4096];
  ssize_t n;
  while (ok && (n = ::recv(fd, buf, sizeof buf, 0)) > 0) reply.append(buf, static_cast<size_t>(n));
  ::close(fd);
  return ok && reply.rfind("HTTP/1.0 200", 0) == 0;
}

// The bare operation underneath: one thread, blocking Beast read of the request, a fixed reply, close.
// Listens on 127.0.0.1 at port (0: a free port).
class BareBeastServer {
 public:
  explicit BareBeastServer(const std::string& replyBody, int port = 0)
      : acceptor_(ioc_, boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"),
                                                       static_cast<unsigned short>(port))) {
    namespace http = boost::beast::http;
    reply_.version(10);
    reply_.result(http::status::ok);
    reply_.set(http::field::content_type, "text/xml");
    reply_.body() = replyBody;
    reply_.prepare_payload();
    thread_ = std::thread([this] { run(); });
  }
  ~BareBeastServer() {
    stopping_ = true;
    try {
      boost::asio::ip::tcp::socket s(ioc_);  // wakes the blocking accept
      s.connect(acceptor_.local_endpoint());
    } catch (...) {
    }
    thread_.join();
  }
  int port() const { return acceptor_.local_endpoint().port(); }

 private:
  void run() {
    namespace http = boost::beast::http;
    while (!stopping_) {
      boost::beast::error_code ec;
      boost::asio::ip::tcp::socket socket(ioc_);
      acceptor_.accept(socket, ec);
      if (ec) continue;
      boost::beast::flat_buffer buffer;
      http::request<http::string_body> req;
      http::read(socket, buffer, req, ec);
      if (!ec) http::write(socket, reply_, ec);
      socket.shutdown(boost::asio::ip::tcp::socket::shutdown_send, ec);
    }
  }

  boost::asio::io_context ioc_;
  boost::asio::ip::tcp::acceptor acceptor_;
  boost::beast::http::response<boost::beast::http::string_body> reply_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// Runs the load against a server made by makeServer() on thread 0 and shared by the client threads of
// this run (Google Benchmark starts every thread's loop together, after thread 0's set-up).
template <class Server, class MakeServer>
void runLoad(benchmark::State& state, const std::string& request, MakeServer makeServer) {
  static std::unique_ptr<Server> server;
  if (state.thread_index() == 0) server = makeServer();
  std::vector<double> latencies;
  int failures = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    if (!oneRequest(server->port(), request)) ++failures;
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
  if (state.thread_index() == 0) server.reset();
}

}  // namespace domivo::bench
