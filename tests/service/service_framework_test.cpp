/*
 * Checks the service's start and stop cycle, the text it logs, and the thread classes that log
 * through the same kind of logger. The fixture freezes the clock and opens one log file; tests
 * write through a service or a bare logger, then compare the file with the expected text. A test
 * lets the logger stop before it reads the file, so that no line is still on its way.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "base/clock.h"
#include "base/errors.h"
#include "service/kv_service_framework.h"
#include "testing/temp_dir.h"

namespace domivo::service {
namespace {

namespace fs = std::filesystem;

// 2026-12-05 04:00:29 UTC.
constexpr double kNow = 1796443229.5;
const std::string kStamp = "2026-12-05 04:00:29 ";

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A service class built the way the header describes.
class TestService : public ServiceFramework {
 public:
  explicit TestService(FILE* log) : log_(log) {}
  void Initialize(const std::vector<std::string>&) override {
    StartLogging(log_);
    Log("Main: initializing....");
  }
  // The stop flag is tested before the first wait, so a Stop that came earlier still ends the
  // loop. The logger is stopped before stopEvent is set, so a caller held in Stop finds the last
  // line already written.
  void Run() override {
    Log("Main: running......");
    while (!stopRequested()) event().Wait();
    Log("Main: ending");
    StopLoggerAndWait();
    stopEvent().Set();
  }
  using ServiceFramework::logger;

 private:
  FILE* log_;
};

class ServiceFrameworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The stamp is compared as UTC text, so the zone is fixed before anything is logged.
    setenv("TZ", "UTC", 1);
    tzset();
    clock::setForTesting([] { return kNow; });
    file_ = std::fopen(path_.c_str(), "a");
    ASSERT_NE(file_, nullptr);
  }
  void TearDown() override {
    if (file_ != nullptr) std::fclose(file_);
    clock::setForTesting(nullptr);
  }
  testsupport::TempDir tempDir_{"service-framework-test"};
  const fs::path path_ = tempDir_.path() / "service_log.txt";
  FILE* file_ = nullptr;
};

TEST_F(ServiceFrameworkTest, StartStopCycleWritesTheServiceLog) {
  TestService service(file_);
  service.Initialize({});
  std::thread serviceThread([&] { service.Run(); });
  service.Stop();  // returns once Run has finished its ending
  serviceThread.join();
  EXPECT_TRUE(service.logger()->stopped());
  EXPECT_EQ(readAll(path_), kStamp + "Main: initializing....\n" + kStamp + "Main: running......\n" + kStamp +
                                "Main: ending\n");
}

// Nothing fixes whether Stop or the loop in Run comes first; both orders have to end with the
// closing line written.
TEST_F(ServiceFrameworkTest, StopBeforeRunStartsStillEnds) {
  TestService service(file_);
  service.Initialize({});
  std::thread stopper([&] { service.Stop(); });
  service.Run();
  stopper.join();
  EXPECT_NE(readAll(path_).find("Main: ending\n"), std::string::npos);
}

TEST_F(ServiceFrameworkTest, DefaultRunEndsOnStop) {
  ServiceFramework service;
  std::thread serviceThread([&] { service.Run(); });
  service.Stop();
  serviceThread.join();
  EXPECT_TRUE(service.stopRequested());
}

TEST_F(ServiceFrameworkTest, MessageFormatting) {
  {
    ServiceFramework service;
    service.StartLogging(file_);
    service.Log("100% sure, %s %d");  // no arguments: unchanged
    service.Log("%s has %d items", std::string("box"), 3);
    service.Log("%d%%", 50);
    service.Log("already ended\n");  // followed by an empty line
    service.Log("");
  }  // the logger is stopped and joined: every line is written
  EXPECT_EQ(readAll(path_), kStamp + "100% sure, %s %d\n" + kStamp + "box has 3 items\n" + kStamp + "50%\n" +
                                kStamp + "already ended\n\n" + kStamp + "\n");
}

TEST_F(ServiceFrameworkTest, LogWithoutStartLoggingFails) {
  ServiceFramework service;
  EXPECT_THROW(service.Log("nowhere"), RuntimeError);
  // SetUp has created path_ as a regular file, so nothing can be opened beneath it, even if
  // missing directories were created.
  EXPECT_THROW(service.StartLogging((fs::path(path_) / "no" / "dir.txt").string()), IOError);
}

class FailingThread : public Thread {
 public:
  using Thread::Thread;
  // Joins here and not in a base destructor: by then the FailingThread part would be gone while
  // its Run might still be executing.
  ~FailingThread() override { Join(); }

 protected:
  void Run() override {
    Log("working on %s", std::string("job"));
    throw KeyError("gone");
  }
};

class IdleThread : public Thread {
 public:
  using Thread::Thread;
  ~IdleThread() override { Join(); }

 protected:
  void Run() override {}
};

TEST_F(ServiceFrameworkTest, FrameworkThreadsLogTheirLife) {
  {
    // The event and the logger are declared before the threads that get their addresses, so they
    // are destroyed after them. Waiting for Idle before Worker starts keeps the lines in the order
    // compared below.
    kv_threads::Event done;
    Logger logger(file_);
    logger.Start();
    IdleThread idle("Idle", &done, &logger);
    idle.Start();
    done.Wait();
    FailingThread failing("Worker", &done, &logger);
    failing.Start();
    done.Wait();
    EXPECT_TRUE(failing.raisedException());
    logger.Stop();
    logger.Join();
  }
  EXPECT_EQ(readAll(path_), kStamp + "Idle: starting\n" + kStamp + "Idle: ending\n" + kStamp +
                                "Worker: starting\n" + kStamp + "Worker: working on job\n" + kStamp +
                                "Worker: raised exception\nKeyError: gone\n\n");
}

// StartLogging(path) sends the process's standard output and error to the service log: checked in a
// child process so the test runner keeps its own streams.
TEST_F(ServiceFrameworkTest, StandardStreamsLandInTheServiceLog) {
  std::fclose(file_);
  // Null keeps TearDown from closing the file a second time.
  file_ = nullptr;
  // Fork copies unwritten stdio buffers, so pending text could otherwise come out twice.
  std::fflush(nullptr);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    {
      ServiceFramework service;
      service.StartLogging(path_.string());
      std::printf("from printf\n");
      std::cout << "from cout" << std::endl;
      std::fprintf(stderr, "from stderr\n");
      std::thread([] { std::printf("from a thread\n"); }).join();
      (void)!::write(STDOUT_FILENO, "from write\n", 11);
      service.Log("from the logger");
    }
    // Ends the child without returning into the test runner and without exit handlers or static
    // destructors.
    std::_Exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::string log = readAll(path_);
  // Only presence is checked, as the direct writes and the logger's line need not arrive in this
  // order.
  for (const char* line : {"from printf\n", "from cout\n", "from stderr\n", "from a thread\n", "from write\n",
                           "04:00:29 from the logger\n"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << " in:\n" << log;
  }
}

}  // namespace
}  // namespace domivo::service
