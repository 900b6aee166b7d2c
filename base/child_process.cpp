/*
 * Starts a program with its output on a pipe, collects that output until end of file, then waits
 * for the exit status. One deadline, fixed just after the start, covers both the reading and the
 * waiting. Running out of time, passing the output cap or failing to read kills the child's
 * process group and reaps the child before the exception leaves, and output is returned only after
 * an exit status of 0.
 */
#include "base/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "base/errors.h"

extern char** environ;

namespace domivo {
namespace {

std::string errnoText(int err) { return std::strerror(err); }

// Owns a file descriptor.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor twice, the second time perhaps hitting an unrelated
  // file that had reused the number.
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
  // A signal can interrupt the wait; stopping there would leave a zombie.
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

std::string runChild(const std::vector<std::string>& argvText, const ChildLimits& limits,
                     const std::string& what) {
  std::vector<std::string> args = argvText;
  // posix_spawnp() wants mutable, null-terminated pointers, so these point into the local copy,
  // which must not change until the spawn is done.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int pipeFds[2];
  // Close-on-exec keeps both ends out of programs started at the same time by other threads; a
  // stray write end there would delay end of file. The dup2 onto descriptor 1 does not carry the
  // flag over.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0)
    throw IOError("cannot make a pipe for the " + what + ": " + errnoText(errno));
  Fd readEnd(pipeFds[0]);
  Fd writeEnd(pipeFds[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

  // The calling thread may block signals or ignore SIGPIPE; the child starts with a clean slate.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  // Group 0 means a new group numbered like the child's pid, which is what lets killAndReap()
  // reach its descendants through -pid.
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  pid_t pid = -1;
  const int spawnErr = ::posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (spawnErr != 0) {
    throw IOError("cannot start " + argvText.at(0) + " for the " + what + ": " + errnoText(spawnErr));
  }
  writeEnd.reset();  // the child holds the write end now; end of file comes when it lets go

  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(limits.seconds));
  // Clamped at 0 because a negative timeout would make poll() wait without limit.
  auto remainingMs = [&] {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
  };
  // Kills first and returns the exception, so callers write "throw timeOut()" and the compiler
  // sees that control ends there.
  auto timeOut = [&]() -> RuntimeError {
    killAndReap(pid);
    char limit[32];
    std::snprintf(limit, sizeof limit, "%g", limits.seconds);
    return RuntimeError(what + " killed: it ran past its time limit of " + limit + " s");
  };

  std::string output;
  char buf[16384];
  for (;;) {
    pollfd p{readEnd.get(), POLLIN, 0};
    const int ready = ::poll(&p, 1, remainingMs());
    // Retrying after a signal does not extend the run, since the time left is computed afresh from
    // the fixed deadline.
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      const int err = errno;
      killAndReap(pid);
      throw IOError("cannot read the " + what + "'s output: " + errnoText(err));
    }
    if (ready == 0) throw timeOut();
    const ssize_t n = ::read(readEnd.get(), buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) {
      const int err = errno;
      killAndReap(pid);
      throw IOError("cannot read the " + what + "'s output: " + errnoText(err));
    }
    // A read of 0 means that every copy of the write end is closed, including any that the child's
    // own children inherited.
    if (n == 0) break;
    output.append(buf, static_cast<size_t>(n));
    // Output of exactly the cap is accepted: with a cap of 1000, 1000 bytes pass and 1001 kill the
    // child.
    if (output.size() > limits.maxOutputBytes) {
      killAndReap(pid);
      throw RuntimeError(what + " killed: its output passed " + std::to_string(limits.maxOutputBytes) +
                         " bytes");
    }
  }

  // Output is complete; the child normally exits at once, but it still gets only the time left.
  int status = 0;
  // The pause doubles from 200 microseconds through 400 and 800 up to 12800, then stays at 20000,
  // so a quick exit is noticed soon and a slow one costs little polling.
  for (auto pause = std::chrono::microseconds(200);;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) throw IOError("cannot wait for the " + what + ": " + errnoText(errno));
    if (Clock::now() >= deadline) throw timeOut();
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::microseconds(20000));
  }
  if (!WIFEXITED(status)) throw RuntimeError(what + " ended by signal " + std::to_string(WTERMSIG(status)));
  if (WEXITSTATUS(status) != 0) {
    throw RuntimeError(what + " failed with exit status " + std::to_string(WEXITSTATUS(status)));
  }
  return output;
}

}  // namespace domivo
