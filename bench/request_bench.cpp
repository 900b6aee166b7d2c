// Requests per second and latency of requestHandler("handler.CalendarHandler", "testMethod", []) over
// fresh HTTP/1.0 connections on loopback against the real service process (domivo_dev running the
// Listener in its own temporary working directory), and, in the same run, against a bare Beast server
// that answers a fixed reply without parsing the call (the limit).
//
// Each iteration is one request: connect, send, read until the server closes. p50/p99 are per-thread
// latencies in microseconds, averaged over the client threads.

// clang-format off
#include <utility>  // first: Boost 1.74 Asio uses std::exchange without including it
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
// clang-format on

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "rpc/xmlrpc.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace fs = std::filesystem;
using tcp = asio::ip::tcp;
using domivo::Value;

const std::string kCall = domivo::rpc::encodeCall(
    "requestHandler", {Value("handler.CalendarHandler"), Value("testMethod"), Value::newList()});
const std::string kRequest =
    "POST /RPC2 HTTP/1.0\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(kCall.size()) +
    "\r\n\r\n" + kCall;

// One request over a fresh connection; false when it could not connect or the reply was not a 200.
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

int freePort() {
  asio::io_context ioc;
  tcp::acceptor probe(ioc, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  return probe.local_endpoint().port();
}

// The real service: domivo_dev Listener Listener <log>, in a temporary working directory with a
// configuration file naming a free port. Stopped with SIGTERM.
class ServiceProcess {
 public:
  ServiceProcess() : port_(freePort()) {
    dir_ = fs::temp_directory_path() / ("request_bench_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "data");
    const fs::path conf = dir_ / "conf.txt";
    {
      std::ofstream out(conf);
      // Every fixed key, so the whole file is taken; paths are relative to the working directory.
      const std::pair<const char*, const char*> fixed[] = {
          {"layoutPrefFile", "prefs/htmllayout"},
          {"databaseFile", "data/domivo.db"},
          {"perlFile", "scripts/FormatDate.pl"},
          {"weatherFile", "prefs/weather.xml"},
          {"trafficIncidentsFile", "prefs/trafficIncidents.xml"},
          {"nistFile", "prefs/earthtime.htm"},
          {"zipsFile", "prefs/zips.txt"},
          {"TVFile", "prefs/tv.htm"},
          {"airportFile", "prefs/Airport.xml"},
          {"topicsFile", "prefs/topics.xml"},
          {"playListFile", "prefs/playlist.xml"},
          {"screenSaverFile", "prefs/screenSaver.xml"},
          {"zipCode", "01581"},
          {"defaultImageDir", "ui/"},
          {"trafficfile", "prefs/TrafficBase.xml"},
          {"logFile", "prefs/logfile.txt"},
          {"logPath", "./"},
          {"log", "log.txt"}};
      for (const auto& [key, value] : fixed) out << key << "=" << value << "\n";
      out << "httpsrvUrl=http://127.0.0.1:" << port_ << "\nhttpsrvPort=" << port_ << "\n"
          << "jbotsrvUrl=http://127.0.0.1:" << freePort() << "\njbotsvrPort=" << freePort() << "\n"
          << "jabberServerUrl=localhost/default\ninstallDir=.\n";
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      if (::chdir(dir_.c_str()) != 0) ::_exit(127);
      ::setenv("DOMIVO_CONF", conf.c_str(), 1);
      ::execl(DOMIVO_DEV_BINARY, DOMIVO_DEV_BINARY, "Listener", "Listener", (dir_ / "service.log").c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Wait until the port answers.
    for (int i = 0; i < 400; ++i) {
      if (oneRequest(port_)) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    throw std::runtime_error("the service did not come up");
  }
  ~ServiceProcess() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    fs::remove_all(dir_);
  }
  int port() const { return port_; }

 private:
  fs::path dir_;
  int port_;
  pid_t pid_ = -1;
};

// The bare operation underneath: one thread, blocking Beast read of the request, a fixed reply, close.
class BareBeastServer {
 public:
  BareBeastServer() : acceptor_(ioc_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
    reply_.version(10);
    reply_.result(http::status::ok);
    reply_.set(http::field::content_type, "text/xml");
    reply_.body() = domivo::rpc::encodeResponse(Value("Hello.............."));
    reply_.prepare_payload();
    thread_ = std::thread([this] { run(); });
  }
  ~BareBeastServer() {
    stopping_ = true;
    try {
      tcp::socket s(ioc_);  // wakes the blocking accept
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

template <class Server>
void runLoad(benchmark::State& state) {
  static std::unique_ptr<Server> server;  // shared by the client threads of this run
  if (state.thread_index() == 0) server = std::make_unique<Server>();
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
  if (state.thread_index() == 0) server.reset();
}

void BM_BareBeastFixedReply(benchmark::State& state) { runLoad<BareBeastServer>(state); }
void BM_ServiceTestMethod(benchmark::State& state) { runLoad<ServiceProcess>(state); }

BENCHMARK(BM_BareBeastFixedReply)->Threads(4)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_ServiceTestMethod)->Threads(4)->UseRealTime()->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
