#include "records/calendar/date_script.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "base/bundled_files.h"
#include "base/clock.h"
#include "base/errors.h"
#include "conf/config.h"

extern char** environ;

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

// Owns a file descriptor.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// Kills the child's process group and reaps the child.
void killAndReap(pid_t pid) {
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

// Starts perl with the script and args (argument vector, no shell; stdin and stderr /dev/null, in a
// process group of its own so a kill reaches anything it started) and answers its standard output.
std::string runProcess(const std::vector<std::string>& args, double timeLimitSeconds) {
  const std::string script = scriptPath();

  std::vector<std::string> argvText{"perl", script};
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argvText) argv.push_back(a.data());
  argv.push_back(nullptr);

  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0)
    throw IOError("cannot make a pipe for the date script: " + errnoText(errno));
  Fd readEnd(pipeFds[0]);
  Fd writeEnd(pipeFds[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

  // The calling thread may block signals or ignore SIGPIPE; the script starts with a clean slate.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  pid_t pid = -1;
  const int spawnErr = ::posix_spawnp(&pid, "perl", &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (spawnErr != 0) throw IOError("cannot start perl for the date script: " + errnoText(spawnErr));
  gStarted.fetch_add(1, std::memory_order_relaxed);
  writeEnd.reset();  // the child holds the write end now; end of file comes when it lets go

  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(timeLimitSeconds));
  auto remainingMs = [&] {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
  };
  auto timeOut = [&]() -> RuntimeError {
    killAndReap(pid);
    char limit[32];
    std::snprintf(limit, sizeof limit, "%g", timeLimitSeconds);
    return RuntimeError(std::string("date script killed: it ran past its time limit of ") + limit + " s");
  };

  std::string output;
  char buf[16384];
  for (;;) {
    pollfd p{readEnd.get(), POLLIN, 0};
    const int ready = ::poll(&p, 1, remainingMs());
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      const int err = errno;
      killAndReap(pid);
      throw IOError("cannot read the date script's output: " + errnoText(err));
    }
    if (ready == 0) throw timeOut();
    const ssize_t n = ::read(readEnd.get(), buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) {
      const int err = errno;
      killAndReap(pid);
      throw IOError("cannot read the date script's output: " + errnoText(err));
    }
    if (n == 0) break;
    output.append(buf, static_cast<size_t>(n));
    if (output.size() > kMaxOutputBytes) {
      killAndReap(pid);
      throw RuntimeError("date script killed: its output passed " + std::to_string(kMaxOutputBytes) +
                         " bytes");
    }
  }

  // Output is complete; the script normally exits at once, but it still gets only the time left.
  int status = 0;
  for (auto pause = std::chrono::microseconds(200);;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) throw IOError("cannot wait for the date script: " + errnoText(errno));
    if (Clock::now() >= deadline) throw timeOut();
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::microseconds(20000));
  }
  if (!WIFEXITED(status)) {
    throw RuntimeError("date script ended by signal " + std::to_string(WTERMSIG(status)));
  }
  if (WEXITSTATUS(status) != 0) {
    throw RuntimeError("date script failed with exit status " + std::to_string(WEXITSTATUS(status)));
  }
  return output;
}

}  // namespace

std::string run(const std::vector<std::string>& args) {
  State& s = state();
  const std::string today = clock::formatLocal(clock::now(), "%Y%m%d");
  Runner runner;
  double timeLimit = 0;
  {
    std::lock_guard<std::mutex> lock(s.mu);
    if (s.cacheDay != today) {
      s.cache.clear();
      s.cacheDay = today;
    }
    auto it = s.cache.find(args);
    if (it != s.cache.end()) return it->second;
    runner = s.runner;
    timeLimit = s.timeLimitSeconds;
  }

  // The process runs without the lock: two threads asking the same question may both run it.
  std::string output;
  if (runner) {
    gStarted.fetch_add(1, std::memory_order_relaxed);
    output = runner(args);
  } else {
    output = runProcess(args, timeLimit);
  }

  std::lock_guard<std::mutex> lock(s.mu);
  if (s.cacheDay == today) {
    if (s.cache.size() >= kMaxCacheEntries) s.cache.clear();
    s.cache.emplace(args, output);
  }
  return output;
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
