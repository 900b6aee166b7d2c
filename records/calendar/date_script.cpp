#include "records/calendar/date_script.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "base/bundled_files.h"
#include "base/child_process.h"
#include "base/clock.h"
#include "base/errors.h"
#include "conf/config.h"

namespace domivo::records::datescript {

namespace {

constexpr double kDefaultTimeLimitSeconds = 5.0;
// A runaway script is stopped once it has written this much.
constexpr size_t kMaxOutputBytes = size_t{1} << 20;
// The cache is emptied whole when it would grow past this many answers.
constexpr size_t kMaxCacheEntries = 4096;
constexpr const char* kBundledScript = "scripts/FormatDate.pl";

// The private copy of the bundled script: a mkdtemp folder (0700) holding one file (0600), made on
// first use and removed when the process ends normally.
struct BundledCopy {
  std::string dir;
  std::string file;
  ~BundledCopy() {
    if (!file.empty()) ::unlink(file.c_str());
    if (!dir.empty()) ::rmdir(dir.c_str());
  }
};

struct State {
  std::mutex mu;
  // The day (local, YYYYMMDD) the cached answers belong to; guarded by mu.
  std::string cacheDay;
  // Script answers by argument vector, all of cacheDay; guarded by mu.
  std::map<std::vector<std::string>, std::string> cache;
  // Replaces the process start when set (tests); guarded by mu.
  Runner runner;
  // Guarded by mu.
  BundledCopy bundled;
  double timeLimitSeconds = kDefaultTimeLimitSeconds;  // guarded by mu
};

State& state() {
  static State s;
  return s;
}

// Cache misses handed to a process start (or to the test runner); atomic, no lock.
std::atomic<long> gStarted{0};

std::string errnoText(int err) { return std::strerror(err); }

// Writes the bundled script to the private copy unless it is already there. REQUIRES: mu held.
std::string bundledScriptPath(State& s, const std::string& text) {
  if (!s.bundled.file.empty() && std::filesystem::exists(s.bundled.file)) return s.bundled.file;
  if (s.bundled.dir.empty()) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "domivo-datescript-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr)
      throw IOError("cannot make a folder for the date script: " + errnoText(errno));
    s.bundled.dir = tmpl;
  }
  const std::string file = s.bundled.dir + "/FormatDate.pl";
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) throw IOError("cannot write the date script " + file + ": " + errnoText(errno));
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int err = errno;
      ::close(fd);
      ::unlink(file.c_str());
      throw IOError("cannot write the date script " + file + ": " + errnoText(err));
    }
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  s.bundled.file = file;
  return file;
}

// The configured script when it exists, else the private copy of the bundled one.
std::string scriptPath() {
  const std::string configured = conf::get(&conf::Config::perlFile);
  std::error_code ec;
  if (!configured.empty() && std::filesystem::is_regular_file(configured, ec)) return configured;
  const std::optional<std::string> text = runtime::bundledFile(runtime::bundledUnitName(kBundledScript));
  if (!text) throw IOError("date script not found: " + configured);
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  return bundledScriptPath(s, *text);
}

// Runs perl with the script and args and answers its standard output.
std::string runProcess(const std::vector<std::string>& args, double timeLimitSeconds) {
  std::vector<std::string> argv{"perl", scriptPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  gStarted.fetch_add(1, std::memory_order_relaxed);
  return runChild(argv, ChildLimits{timeLimitSeconds, kMaxOutputBytes}, "date script");
}

}  // namespace

std::string run(const std::vector<std::string>& args) {
  Answer answer = std::move(runAll({args}).front());
  if (answer.failure) std::rethrow_exception(answer.failure);
  return std::move(answer.output);
}

std::vector<Answer> runAll(const std::vector<std::vector<std::string>>& questions) {
  State& s = state();
  const std::string today = clock::formatLocal(clock::now(), "%Y%m%d");
  std::vector<Answer> answers(questions.size());
  // The questions to run, each once, in the order first asked, and the answers each one fills.
  std::map<std::vector<std::string>, std::vector<size_t>> misses;
  std::vector<const std::vector<std::string>*> toRun;
  Runner runner;
  double timeLimit = 0;
  {
    std::lock_guard<std::mutex> lock(s.mu);
    if (s.cacheDay != today) {
      s.cache.clear();
      s.cacheDay = today;
    }
    for (size_t i = 0; i < questions.size(); ++i) {
      auto it = s.cache.find(questions[i]);
      if (it != s.cache.end()) {
        answers[i].output = it->second;
      } else {
        std::vector<size_t>& at = misses[questions[i]];
        if (at.empty()) toRun.push_back(&questions[i]);
        at.push_back(i);
      }
    }
    runner = s.runner;
    timeLimit = s.timeLimitSeconds;
  }
  if (misses.empty()) return answers;

  std::vector<Answer> ran(toRun.size());
  auto ask = [&](size_t i) {
    try {
      if (runner) {
        gStarted.fetch_add(1, std::memory_order_relaxed);
        ran[i].output = runner(*toRun[i]);
      } else {
        ran[i].output = runProcess(*toRun[i], timeLimit);
      }
    } catch (...) {
      ran[i].failure = std::current_exception();
    }
  };
  if (runner || toRun.size() == 1) {
    for (size_t i = 0; i < toRun.size(); ++i) ask(i);
  } else {
    // Each worker takes the next question until none is left; each writes only its own answers.
    std::atomic<size_t> next{0};
    std::vector<std::jthread> workers;
    for (size_t w = 0; w < std::min(kParallelRuns, toRun.size()); ++w) {
      workers.emplace_back([&] {
        for (size_t i = next.fetch_add(1); i < toRun.size(); i = next.fetch_add(1)) ask(i);
      });
    }
    workers.clear();  // joins
  }

  std::lock_guard<std::mutex> lock(s.mu);
  for (size_t i = 0; i < toRun.size(); ++i) {
    if (!ran[i].failure && s.cacheDay == today) {
      if (s.cache.size() >= kMaxCacheEntries) s.cache.clear();
      s.cache.emplace(*toRun[i], ran[i].output);
    }
    for (size_t at : misses.at(*toRun[i])) answers[at] = ran[i];
  }
  return answers;
}

std::vector<std::string> stampDates(const std::string& output) {
  constexpr size_t kStamp = 16;
  auto isDigits = [](std::string_view t) {
    for (char c : t)
      if (c < '0' || c > '9') return false;
    return true;
  };
  std::vector<std::string> dates;
  for (size_t at = 0; at + kStamp <= output.size(); at += kStamp) {
    const std::string_view stamp(output.data() + at, kStamp);
    if (!isDigits(stamp.substr(0, 8))) continue;
    const int year = std::stoi(std::string(stamp.substr(0, 4)));
    const int month = std::stoi(std::string(stamp.substr(4, 2)));
    const int day = std::stoi(std::string(stamp.substr(6, 2)));
    const std::chrono::year_month_day ymd{std::chrono::year(year),
                                          std::chrono::month(static_cast<unsigned>(month)),
                                          std::chrono::day(static_cast<unsigned>(day))};
    if (!ymd.ok()) continue;
    dates.push_back(std::string(stamp.substr(4, 2)) + "/" + std::string(stamp.substr(6, 2)) + "/" +
                    std::string(stamp.substr(0, 4)));
  }
  return dates;
}

void clearCache() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  s.cache.clear();
}

long processesStarted() { return gStarted.load(std::memory_order_relaxed); }

void setRunnerForTesting(Runner runner) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  s.runner = std::move(runner);
}

void setTimeLimitForTesting(double seconds) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  s.timeLimitSeconds = seconds > 0 ? seconds : kDefaultTimeLimitSeconds;
}

}  // namespace domivo::records::datescript
