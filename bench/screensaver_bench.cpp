// The screen-saver's two hot paths. The figures to compare:
//   BM_NextTopic50          the next-topic rule over a play list and definition of 50 topics (texts in
//                           memory: the two file reads are the BM_ReadTopicFiles figure)
//   BM_ReadTopicFiles       reading the two files from disk (the limit below the rule's file form)
//   BM_WeatherPanel         the forecast page fetched from a loopback server, scraped and turned into
//                           forecast rows, pictures already in the image cache
//   BM_ScrapeOnly           the scrape of the same page from memory (the limit below the fetch)
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "applog/app_log.h"
#include "conf/config.h"
#include "handler/screensaver/feeds/feed_fetch.h"
#include "handler/screensaver/feeds/table_scraper.h"
#include "handler/screensaver/feeds/weather.h"
#include "handler/screensaver/topic_files.h"
#include "testing/temp_dir.h"

namespace {

namespace ss = domivo::handler::screensaver;

std::string definitionOf(int topics) {
  std::string xml = "<ScreenSaver><Panel><Name>TopRightPanel</Name>";
  for (int i = 0; i < topics; ++i) {
    std::string id = "html" + std::to_string(i);
    xml += "<Topic><ID>" + id + "</ID><Title>T" + std::to_string(i) +
           "</Title><Type>HTML</Type><Ddtr>0</Ddtr><Duration>20000</Duration><Data>http://x/</Data>"
           "<Subtopic><ID>a</ID><Ddtr>0</Ddtr><Next>b</Next><Duration>5</Duration></Subtopic></Topic>";
  }
  return xml + "</Panel></ScreenSaver>";
}

std::string playListOf(int topics) {
  std::string xml = "<PlayLists>";
  for (int i = 0; i < topics; ++i) xml += "<Item>html" + std::to_string(i) + "</Item>";
  return xml + "</PlayLists>";
}

void BM_NextTopic50(benchmark::State& state) {
  std::string definition = definitionOf(50);
  std::string playList = playListOf(50);
  for (auto _ : state) {
    // The last topic: the walk reaches the end of both files.
    benchmark::DoNotOptimize(ss::nextTopicFromTexts(definition, playList, ss::kPanelName, "html49", "a", 0));
  }
}
BENCHMARK(BM_NextTopic50);

void BM_ReadTopicFiles(benchmark::State& state) {
  domivo::testsupport::TempDir dir("domivo-bench");
  ss::feeds::replaceFile(dir.file("d.xml"), definitionOf(50));
  ss::feeds::replaceFile(dir.file("p.xml"), playListOf(50));
  for (auto _ : state) {
    benchmark::DoNotOptimize(ss::readPrefsFile(dir.file("d.xml"), "screenSaver.xml"));
    benchmark::DoNotOptimize(ss::readPrefsFile(dir.file("p.xml"), "playlist.xml"));
  }
}
BENCHMARK(BM_ReadTopicFiles);

std::string forecastPage() {
  std::ifstream in(std::string(DOMIVO_FIXTURES) + "/forecast.html", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void BM_ScrapeOnly(benchmark::State& state) {
  std::string html = forecastPage();
  ss::feeds::ScrapeOptions options;
  options.boldMarkers = true;
  options.savePicture = [](const std::string& src) { return src; };
  for (auto _ : state) benchmark::DoNotOptimize(ss::feeds::scrapeTables(html, options));
}
BENCHMARK(BM_ScrapeOnly);

// A loopback HTTP/1.0 server answering every GET: the forecast page for "/zipcity.php", a small GIF
// for anything else. One connection at a time, closed after the answer.
class LoopbackPages {
 public:
  explicit LoopbackPages(std::string page) : page_(std::move(page)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 16);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~LoopbackPages() {
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  void serve() {
    while (!stop_) {
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      std::string request;
      char buf[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        request.append(buf, static_cast<size_t>(n));
      }
      const std::string& body = request.starts_with("GET /zipcity.php") ? page_ : gif_;
      std::string reply =
          "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
      ::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
      ::close(c);
    }
  }
  std::string page_;
  std::string gif_ = std::string("GIF89a\x01\x00\x01\x00", 10);
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

void BM_WeatherPanel(benchmark::State& state) {
  domivo::testsupport::TempDir dir("domivo-bench");
  LoopbackPages pages(forecastPage());
  domivo::conf::Config config = domivo::conf::defaults();
  config.weatherServiceUrl = pages.url();
  config.defaultImageDir = dir.path().string() + "/";
  config.weatherFile = dir.file("weather.xml");
  config.httpsrvUrl = "http://127.0.0.1:8778";
  std::filesystem::create_directories(dir.path() / "images");
  domivo::applog::Log log(dir.path().string(), "log.txt");
  ss::feeds::WeatherFeed feed(config, log);
  feed.fetchPage("02134");  // warms the image cache
  // One refresh as the worker runs it: page, radar picture, scrape, weather file.
  for (auto _ : state) benchmark::DoNotOptimize(feed.fetchPage("02134"));
  // What a request pays instead: the forecast rows from the page kept by the last refresh.
  auto start = std::chrono::steady_clock::now();
  constexpr int kServed = 200;
  for (int i = 0; i < kServed; ++i) benchmark::DoNotOptimize(feed.GetWeatherForWeek("02134"));
  state.counters["served_us"] =
      std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / kServed;
  ss::feeds::refresher().waitIdle();  // the refreshes asked for above, before the pages go away
}
BENCHMARK(BM_WeatherPanel)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
