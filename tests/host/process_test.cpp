// The host as a process: the probe executable (the real host with test units and a packed test file)
// started with its command line, its reports read from a terminal, its states from a notification
// socket of the test's own, stopped by signals.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "host/packer.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A file that does not exist gives an empty text instead of an error. traceHas depends on this
// while the child has not created its trace yet.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A started probe. With a terminal, its standard output and error are the slave side of a pty whose
// master the test reads.
struct Child {
  // The child to wait for. finish() reaps it, so call it once for each started child.
  pid_t pid = -1;
  // Stays -1 without a terminal, and finish() then goes straight to waiting.
  int terminal = -1;

  // Reads the terminal until the child has closed it, then waits for the exit code.
  int finish(std::string* output = nullptr) {
    std::string text;
    // The output is read before the wait. In the other order a child that fills the terminal's
    // buffer would block in its write and never exit, and the wait would not end.
    if (terminal >= 0) {
      char buffer[4096];
      for (;;) {
        const ssize_t n = ::read(terminal, buffer, sizeof buffer);
        if (n > 0) {
          text.append(buffer, static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
          continue;
        } else {
          break;  // EIO once the child's side is closed
        }
      }
      ::close(terminal);
    }
    if (output != nullptr) *output = text;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    // Death by a signal becomes 128 plus the signal number, as in a shell: SIGTERM, 15, gives 143.
    // It cannot be mistaken for the host's own exit codes 0 and 1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
};

// Starts the executable and returns without waiting for it. A test learns how far the child has
// come from the notification socket or the trace file.
Child start(const std::string& executable, const std::vector<std::string>& args, bool withTerminal,
            const std::string& notifySocket = "", const std::string& outputFile = "/dev/null") {
  // By convention the first argument is the program itself, so the test's own arguments start at
  // index 1.
  std::vector<std::string> argvStore = {executable};
  argvStore.insert(argvStore.end(), args.begin(), args.end());
  Child child;
  // forkpty makes the terminal the child's standard input, output and error, and gives the parent
  // the master side.
  child.pid = withTerminal ? ::forkpty(&child.terminal, nullptr, nullptr, nullptr) : ::fork();
  // The child does not leave this block: execv replaces it, or _exit ends it with 127 if the
  // executable could not be started. Without _exit a second copy of the test program would go on
  // running the tests.
  if (child.pid == 0) {
    if (!withTerminal) {
      const int out = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(out, STDOUT_FILENO);
      ::dup2(out, STDERR_FILENO);
    }
    // The environment is inherited, and the test run may itself have a notification socket.
    // Without the removal the child would send its states there.
    if (notifySocket.empty()) {
      ::unsetenv("NOTIFY_SOCKET");
    } else {
      ::setenv("NOTIFY_SOCKET", notifySocket.c_str(), 1);
    }
    // execv wants writable pointers ended by a null. They point into argvStore, which must stay
    // unchanged until the call.
    std::vector<char*> argv;
    for (auto& a : argvStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return child;
}

class ProcessTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (socket_ >= 0) ::close(socket_);
  }

  // A datagram socket standing in for the service manager.
  std::string openNotifySocket() {
    // Datagrams keep message limits, so two states sent quickly after one another do not run
    // together. With SOCK_CLOEXEC the started probe does not inherit this end.
    socket_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = (dir_ / "notify").string();
    // Copies at most one byte less than the field holds; the zeroed structure supplies the ending
    // NUL.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    // Binding creates the socket file. It has to happen before the child starts, or its first
    // state would have nowhere to go.
    EXPECT_EQ(::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    timeval guard{120, 0};  // only against a hang; no test depends on how fast anything is
    ::setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
    return path;
  }
  // Takes exactly one state, so a row of calls also checks the order and that nothing came in
  // between. An error or the timeout gives "(none)", which matches no expected state.
  std::string nextState() {
    char buffer[512];
    const ssize_t n = ::recv(socket_, buffer, sizeof buffer, 0);
    return n < 0 ? "(none)" : std::string(buffer, static_cast<size_t>(n));
  }
  // Waits until the trace has the line (a hang guard bounds the wait).
  bool traceHas(const std::string& line) {
    // 12000 rounds of 10 ms are about 120 seconds, the same limit as on the socket.
    for (int i = 0; i < 12000; ++i) {
      // The line break is part of the search: "Run" must not be found in "Run ending", and a line
      // still being written does not count.
      if (readFile(trace_).find(line + "\n") != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // Members are initialised in the order they are declared, and the two paths below are made from
  // this one, so it has to stay first.
  domivo::testsupport::TempDir tempDir_{"domivo-host"};
  const fs::path dir_ = tempDir_.path();
  const fs::path trace_ = dir_ / "trace.txt";
  int socket_ = -1;
};

TEST_F(ProcessTest, StopSignalRunsTheStopSequence) {
  for (int stopSignal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(stopSignal));
    // Clears what the round before left. An old trace would satisfy the wait for "Run" at once,
    // and bind refuses a path that already exists.
    fs::remove(trace_);
    if (socket_ >= 0) ::close(socket_);
    fs::remove(dir_ / "notify");
    const std::string notify = openNotifySocket();
    Child child =
        start(DOMIVO_HOST_PROBE, {"TestService", "Waiting", trace_.string(), "a b", "c"}, false, notify);
    EXPECT_EQ(nextState(), "READY=1\nSTATUS=Running");
    // READY does not prove that Run has begun to write. Waiting for its line fixes the order of
    // the trace before the signals are sent.
    ASSERT_TRUE(traceHas("Run"));
    // Other signals are controls the service ignores.
    ::kill(child.pid, SIGHUP);
    ::kill(child.pid, SIGUSR1);
    ::kill(child.pid, stopSignal);
    // The next state after Running has to be this one, so the two ignored signals produced no
    // state of their own.
    EXPECT_EQ(nextState(), "STOPPING=1\nSTATUS=Stopping");
    EXPECT_EQ(nextState(), "STATUS=Stopped");
    // Waits for the exit before the trace is read, so the file is complete.
    EXPECT_EQ(child.finish(), 0);
    // "Run ending" stands between "Stop" and "Stop returns": Run comes to its end while the Stop
    // call is still under way.
    EXPECT_EQ(readFile(trace_),
              "Initialize " + trace_.string() +
                  " a b c\nbundled: bundled by the probe\nRun\nStop\nRun ending\nStop returns\n");
  }
}

TEST_F(ProcessTest, RunEndingOnItsOwnStopsTheService) {
  const std::string notify = openNotifySocket();
  Child child = start(DOMIVO_HOST_PROBE, {"TestService", "Quick", trace_.string()}, false, notify);
  EXPECT_EQ(nextState(), "READY=1\nSTATUS=Running");
  // No STOPPING state comes first, and the trace below has no "Stop": when Run returns by itself,
  // the Stop method is not called.
  EXPECT_EQ(nextState(), "STATUS=Stopped");
  EXPECT_EQ(child.finish(), 0);
  EXPECT_EQ(readFile(trace_),
            "Initialize " + trace_.string() + "\nbundled: bundled by the probe\nRun\nRun ending\n");
}

TEST_F(ProcessTest, FailuresEndWithExitCodeOneAndTheirReport) {
  const std::string t = trace_.string();
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> expected;  // in the terminal output
  };
  // The cases follow the start of the service: the arguments, the unit, the class, Initialize,
  // then Run. The trace path is the argument Initialize needs, so leaving it out makes that call
  // fail.
  const std::vector<Case> cases = {
      {{"TestService"}, {"[0xE0000001] Wrong number of parameters: need <ModuleName> <ClassName>"}},
      {{"NoSuchUnit", "Listener", t},
       {"[0xE0000003] Python Error", "ImportError: No unit named NoSuchUnit", "Cannot import module."}},
      {{"TestService", "NoSuchClass", t}, {"Cannot create instance of class."}},
      {{"TestService", "Waiting"},
       {"  in TestService.Waiting.Initialize\nTypeError: Initialize() takes at least 1 argument (0 given)",
        "Exception calling Initialize method."}},
      {{"TestService", "FailingRun", t},
       {"RuntimeError: the service cannot start\nCaused by IOError: cannot open the store",
        "Exception calling Run method."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : c.args[0]);
    std::string output;
    // A terminal is needed here because the reports appear on standard error only with one.
    EXPECT_EQ(start(DOMIVO_HOST_PROBE, c.args, true).finish(&output), 1);
    // A terminal turns each "\n" into "\r\n", and some of the expected texts run over a line
    // break.
    std::erase(output, '\r');
    for (const auto& text : c.expected) EXPECT_NE(output.find(text), std::string::npos) << output;
  }
}

// An error in Stop must not end like a normal stop: the stopping state is still sent, but the exit
// code is 1.
TEST_F(ProcessTest, FailingStopEndsTheProcessAsFailed) {
  const std::string notify = openNotifySocket();
  Child child = start(DOMIVO_HOST_PROBE, {"TestService", "FailingStop", trace_.string()}, false, notify);
  EXPECT_EQ(nextState(), "READY=1\nSTATUS=Running");
  ASSERT_TRUE(traceHas("Run"));
  ::kill(child.pid, SIGTERM);
  EXPECT_EQ(nextState(), "STOPPING=1\nSTATUS=Stopping");
  EXPECT_EQ(child.finish(), 1);
}

TEST_F(ProcessTest, ReportsReachStandardErrorOnlyWhileItIsATerminal) {
  // Without a terminal the report goes to the system log only.
  const fs::path output = dir_ / "output.txt";
  // The same command as the first failure case above, which does show its report on a terminal.
  // Code 1 also proves that the probe ran, since a failed start would give 127.
  EXPECT_EQ(start(DOMIVO_HOST_PROBE, {"TestService"}, false, "", output.string()).finish(), 1);
  EXPECT_EQ(readFile(output), "");
}

TEST_F(ProcessTest, DamagedPackageEndsBeforeAnythingStarts) {
  const std::string image = readFile(DOMIVO_HOST_PROBE);
  const uint64_t packageLength = domivo::host::packageLengthAtEnd(image);
  // The cases are made by changing the package's own bytes, so they mean nothing if the probe has
  // none.
  ASSERT_GT(packageLength, 0u);
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;
  };
  std::string badMagic = image;
  // The last byte of the file is the last character of the magic.
  badMagic.back() = '2';
  std::string negativeData = image;
  // The tail is 28 bytes long and starts with the data length, so this sets that number to -1 and
  // touches nothing else.
  negativeData.replace(negativeData.size() - 28, 4, std::string("\xff\xff\xff\xff", 4));
  const std::vector<Case> cases = {
      {"magic changed", badMagic, "[0xE0000001] Invalid magic"},
      {"negative data length", negativeData, "[0xE0000001] Invalid package data length"},
      {"package cut off", image.substr(0, image.size() - packageLength), "[0xE0000001] Invalid magic"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path copy = dir_ / "damaged";
    fs::remove(copy);
    std::ofstream(copy, std::ios::binary) << c.bytes;
    // A file written by a stream is not executable, and execv would refuse it.
    fs::permissions(copy, fs::perms::owner_all);
    std::string output;
    EXPECT_EQ(start(copy.string(), {"TestService", "Waiting", trace_.string()}, true).finish(&output), 1);
    EXPECT_NE(output.find(c.message), std::string::npos) << output;
    // Searches again from one place after the first hit. A second report header, from a part of
    // the host that went on after the loader failed, would be found here.
    EXPECT_EQ(output.find("[0xE", output.find("[0xE") + 1), std::string::npos) << "only the loader reports";
    EXPECT_FALSE(fs::exists(trace_));  // Initialize never ran
  }
}

}  // namespace
