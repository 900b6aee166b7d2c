// Requests per second and latency of requestHandler("handler.CalendarHandler", "testMethod", []) over
// fresh HTTP/1.0 connections on loopback against the real service process (domivo_dev running the
// Listener in its own temporary working directory), and, in the same run, against a bare Beast server
// that answers a fixed reply without parsing the call (the limit).
//
// Both servers are measured the same way: each runs in its own process (the bare one is this program
// started again with --bare-server PORT), so both pay the same cross-process switches, and the client
// threads are the same. Each benchmark runs three times, the runs of the two interleaved in random
// order; the end of the output gives the median of each and the request path as a share of the bare
// server, for throughput and for p99 latency.
//
// Each iteration is one request: connect, send, read until the server closes. p50/p99 are per-thread
// latencies in microseconds, averaged over the client threads.

#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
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

constexpr const char* kBareServerFlag = "--bare-server";
const std::string kBareReplyBody = domivo::rpc::encodeResponse(Value("Hello.............."));

int freePort() {
  asio::io_context ioc;
  tcp::acceptor probe(ioc, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  return probe.local_endpoint().port();
}

// Waits until the server at port answers a request; throws when it never does.
void waitUntilAnswering(int port, const char* what) {
  for (int i = 0; i < 400; ++i) {
    if (oneRequest(port, kRequest)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  throw std::runtime_error(std::string(what) + " did not come up");
}

void stopChild(pid_t pid) {
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

// The bare server in a process of its own: this program started again with --bare-server PORT.
class BareServerProcess {
 public:
  BareServerProcess() : port_(freePort()) {
    const std::string portText = std::to_string(port_);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::execl("/proc/self/exe", "request_bench", kBareServerFlag, portText.c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    waitUntilAnswering(port_, "the bare server");
  }
  ~BareServerProcess() { stopChild(pid_); }
  int port() const { return port_; }

 private:
  int port_;
  pid_t pid_ = -1;
};

// The child side of BareServerProcess: serves until SIGTERM.
int runBareServer(int port) {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);  // before the server's thread exists, so it inherits it
  BareBeastServer server(kBareReplyBody, port);
  int signal = 0;
  sigwait(&stop, &signal);
  return 0;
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
    waitUntilAnswering(port_, "the service");
  }
  ~ServiceProcess() { stopChild(pid_); }
  int port() const { return port_; }

 private:
  domivo::testsupport::TempDir tempDir_{"request-bench"};
  const fs::path dir_ = tempDir_.path();
  int port_;
  pid_t pid_ = -1;
};

void BM_BareBeastFixedReply(benchmark::State& state) {
  domivo::bench::runLoad<BareServerProcess>(state, kRequest,
                                            [] { return std::make_unique<BareServerProcess>(); });
}
void BM_ServiceTestMethod(benchmark::State& state) {
  domivo::bench::runLoad<ServiceProcess>(state, kRequest, [] { return std::make_unique<ServiceProcess>(); });
}

constexpr int kRepetitions = 3;
BENCHMARK(BM_BareBeastFixedReply)->Threads(4)->UseRealTime()->MinTime(3.0)->Repetitions(kRepetitions);
BENCHMARK(BM_ServiceTestMethod)->Threads(4)->UseRealTime()->MinTime(3.0)->Repetitions(kRepetitions);

// The console output, and at the end the medians of the two benchmarks' runs and their ratio.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      Figures& f = figures_[run.run_name.function_name];
      f.rate.push_back(counter(run, "items_per_second"));
      f.p99.push_back(counter(run, "p99_us"));
    }
  }

  void printSummary() const {
    auto bare = figures_.find("BM_BareBeastFixedReply");
    auto ours = figures_.find("BM_ServiceTestMethod");
    if (bare == figures_.end() || ours == figures_.end()) return;
    const double bareRate = median(bare->second.rate), oursRate = median(ours->second.rate);
    const double bareP99 = median(bare->second.p99), oursP99 = median(ours->second.p99);
    std::printf("\nmedian of %zu/%zu runs, interleaved\n", bare->second.rate.size(),
                ours->second.rate.size());
    std::printf("  bare server   %9.0f requests/s   p99 %8.0f us\n", bareRate, bareP99);
    std::printf("  request path  %9.0f requests/s   p99 %8.0f us\n", oursRate, oursP99);
    std::printf("  request path / bare: throughput %.0f %%, p99 latency (bare p99 / ours) %.0f %%\n",
                100.0 * oursRate / bareRate, 100.0 * bareP99 / oursP99);
  }

 private:
  struct Figures {
    std::vector<double> rate;
    std::vector<double> p99;
  };

  static double counter(const Run& run, const char* name) {
    auto it = run.counters.find(name);
    return it == run.counters.end() ? 0.0 : static_cast<double>(it->second);
  }
  static double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  }

  std::map<std::string, Figures> figures_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == kBareServerFlag) return runBareServer(std::atoi(argv[2]));
  // The runs of the two benchmarks interleave by default, so a noisy moment of the machine does not
  // fall on one of them only; a flag on the command line still overrides this.
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  std::vector<char*> args(argv, argv + argc);
  args.insert(args.begin() + 1, interleave.data());
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printSummary();
  benchmark::Shutdown();
  return 0;
}
