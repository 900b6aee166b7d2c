// Requests per second and latency of requestHandler("handler.CalendarHandler", "testMethod", []) over
// fresh HTTP/1.0 connections on loopback against the real service process (domivo_dev running the
// Listener in its own temporary working directory), and, in the same run, against a bare Beast server
// that answers a fixed reply without parsing the call (the limit).
//
// Each iteration is one request: connect, send, read until the server closes. p50/p99 are per-thread
// latencies in microseconds, averaged over the client threads.

#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "bench/http_load.h"
#include "rpc/xmlrpc.h"
#include "testing/temp_dir.h"

namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using tcp = asio::ip::tcp;
using domivo::Value;
using domivo::bench::BareBeastServer;
using domivo::bench::oneRequest;

const std::string kRequest = domivo::bench::postRequest(domivo::rpc::encodeCall(
    "requestHandler", {Value("handler.CalendarHandler"), Value("testMethod"), Value::newList()}));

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
      if (oneRequest(port_, kRequest)) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    throw std::runtime_error("the service did not come up");
  }
  ~ServiceProcess() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  int port() const { return port_; }

 private:
  domivo::testsupport::TempDir tempDir_{"request-bench"};
  const fs::path dir_ = tempDir_.path();
  int port_;
  pid_t pid_ = -1;
};

void BM_BareBeastFixedReply(benchmark::State& state) {
  domivo::bench::runLoad<BareBeastServer>(state, kRequest, [] {
    return std::make_unique<BareBeastServer>(domivo::rpc::encodeResponse(Value("Hello..............")));
  });
}
void BM_ServiceTestMethod(benchmark::State& state) {
  domivo::bench::runLoad<ServiceProcess>(state, kRequest, [] { return std::make_unique<ServiceProcess>(); });
}

BENCHMARK(BM_BareBeastFixedReply)->Threads(4)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_ServiceTestMethod)->Threads(4)->UseRealTime()->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
