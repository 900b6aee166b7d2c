// A writer killed with SIGKILL at random moments loses no commit it acknowledged and leaves no partial
// one. The writer is a separate process (store_test_helper commit-loop) that writes "i" to a pipe after
// commit i returned; commit i sets two counters to i, appends item i, inserts a name in the middle of
// a large list and files item i in a large map, in one transaction.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "odb/store.h"
#include "testing/test_records.h"

namespace domivo::odb {
namespace {

using testsupport::Counter;

struct Writer {
  pid_t pid = -1;
  int acks = -1;  // read end of the acknowledgement pipe
  std::string pending;
  int64_t lastAck = 0;

  void start(const std::string& path) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::dup2(fds[1], STDOUT_FILENO);
      ::close(fds[0]);
      ::close(fds[1]);
      ::execl(DOMIVO_STORE_TEST_HELPER, DOMIVO_STORE_TEST_HELPER, "commit-loop", path.c_str(), nullptr);
      ::_exit(127);
    }
    ::close(fds[1]);
    acks = fds[0];
  }

  // Reads acknowledgements until `count` more have arrived or the pipe ends; false at the end.
  bool readAcks(int count) {
    char buf[256];
    while (count > 0) {
      ssize_t n = ::read(acks, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      pending.append(buf, static_cast<size_t>(n));
      size_t newline;
      while ((newline = pending.find('\n')) != std::string::npos) {
        lastAck = std::stoll(pending.substr(0, newline));
        pending.erase(0, newline + 1);
        --count;
      }
    }
    return true;
  }

  // Kills the writer, then takes every acknowledgement it wrote before dying.
  int killAndReap() {
    ::kill(pid, SIGKILL);
    while (readAcks(1)) {
    }
    ::close(acks);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
  }
};

TEST(StoreCrashTest, KilledWriterKeepsEveryAcknowledgedCommitAndNoPartialOne) {
  testsupport::registerTestRecords();
  const std::string path = testsupport::freshStorePath("crash.db");
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  int64_t acknowledged = 0;
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Writer writer;
    writer.start(path);
    // A random number of commits, then a random moment inside the next ones.
    ASSERT_TRUE(writer.readAcks(std::uniform_int_distribution<int>(1, 20)(rng)));
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 4000)(rng)));
    int status = writer.killAndReap();
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "writer ended by itself: " << status;
    ASSERT_GE(writer.lastAck, acknowledged);
    acknowledged = writer.lastAck;

    MutexLock lock(storeMutex());
    auto conn = openStore(path);
    auto root = conn->root();
    const int64_t n = root->getItem("a").as<Counter>()->get("n").asInt();
    // Acknowledged means on disk; at most one more commit finished before its acknowledgement.
    EXPECT_GE(n, acknowledged);
    EXPECT_LE(n, acknowledged + 1);
    EXPECT_EQ(root->getItem("b").as<Counter>()->get("n").asInt(), n);
    ListPtr items = root->getItem("items").asList();
    ASSERT_EQ(static_cast<int64_t>(items->size()), n);
    for (int64_t i = 0; i < n; ++i) ASSERT_EQ(items->at(i).as<Counter>()->get("n"), Value(i + 1));
    // The large list and map hold exactly commits 1..n.
    std::vector<Value> expectedNames;
    for (int j = 0; j < testsupport::kSeedNames; ++j) expectedNames.push_back(testsupport::seedName(j));
    for (int64_t i = 1; i <= n; ++i)
      expectedNames.insert(expectedNames.begin() + static_cast<std::ptrdiff_t>(expectedNames.size() / 2),
                           Value(testsupport::numbered("m", i)));
    EXPECT_EQ(root->getItem("names").asList()->items(), expectedNames);
    MapPtr index = root->getItem("index").asMap();
    ASSERT_EQ(static_cast<int64_t>(index->size()), testsupport::kSeedNames + n);
    for (int64_t i = 1; i <= n; ++i)
      ASSERT_EQ(index->get(testsupport::numbered("m", i)).asRecord(), items->at(i - 1).asRecord());
    acknowledged = n;
  }
}

}  // namespace
}  // namespace domivo::odb
