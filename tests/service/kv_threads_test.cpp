#include "service/kv_threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/errors.h"

namespace domivo::service::kv_threads {
namespace {

// Gives a thread that should stay blocked a fair chance to (wrongly) get through. Never asserts a
// duration: a slow machine only makes the check weaker, never failing.
void letOthersRun() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }

void waitForWaiters(Event& e, int n) {
  while (e.waiters() != n) std::this_thread::yield();
}

// A thread blocked in e.Wait(); passed() tells whether it got through.
class Waiter {
 public:
  explicit Waiter(Event& e)
      : thread_([this, &e] {
          e.Wait();
          passed_ = true;
        }) {}
  ~Waiter() { thread_.join(); }
  bool passed() const { return passed_.load(); }

 private:
  std::atomic<bool> passed_{false};
  std::thread thread_;
};

TEST(EventTest, SetWithoutWaitersLetsExactlyOneWaitThrough) {
  Event e;
  e.Set();
  e.Wait();  // returns at once and resets the event
  Waiter second(e);
  waitForWaiters(e, 1);
  letOthersRun();
  EXPECT_FALSE(second.passed());
  e.Set();
}

TEST(EventTest, SetWakesEveryWaiterAndLeavesTheEventNotSet) {
  Event e;
  {
    std::vector<std::unique_ptr<Waiter>> waiters;
    for (int i = 0; i < 3; ++i) waiters.push_back(std::make_unique<Waiter>(e));
    waitForWaiters(e, 3);
    e.Set();
  }  // all three joined: all were woken by the one Set
  Waiter late(e);
  waitForWaiters(e, 1);
  letOthersRun();
  EXPECT_FALSE(late.passed());
  e.Set();
}

TEST(EventTest, ClearForgetsAnEarlierSet) {
  Event e;
  e.Set();
  e.Clear();
  Waiter w(e);
  waitForWaiters(e, 1);
  letOthersRun();
  EXPECT_FALSE(w.passed());
  e.Set();
}

class RecordingThread : public Thread {
 public:
  RecordingThread(Work work, bool failStart = false) : Thread(std::move(work)), failStart_(failStart) {}
  ~RecordingThread() override { Join(); }
  std::vector<std::string> calls;

 protected:
  void OnThreadStart() override {
    calls.push_back("start");
    if (failStart_) throw ValueError("bad start");
  }
  void OnThreadEnd() override { calls.push_back(stopped() ? "end(stopped)" : "end"); }

 private:
  bool failStart_;
};

TEST(ThreadTest, RunsWorkBetweenHooksAndSetsItsEvent) {
  Event done;
  std::vector<std::string>* calls = nullptr;
  RecordingThread t([&] { calls->push_back("work"); });
  calls = &t.calls;
  t.setEvent(&done);
  t.Start();
  done.Wait();
  t.Join();
  EXPECT_EQ(t.calls, (std::vector<std::string>{"start", "work", "end(stopped)"}));
  EXPECT_TRUE(t.started());
  EXPECT_TRUE(t.stopped());
  EXPECT_FALSE(t.raisedException());
  EXPECT_EQ(t.traceback(), "");
}

TEST(ThreadTest, FailureOfTheWorkIsCapturedWithItsReport) {
  RecordingThread t([] { throw KeyError("missing"); });
  t.Start();
  t.Join();
  EXPECT_TRUE(t.raisedException());
  EXPECT_EQ(t.traceback(), "KeyError: missing\n");
  EXPECT_EQ(t.calls.back(), "end(stopped)");

  // A restart clears the earlier failure.
  RecordingThread ok([] {});
  ok.Start();
  ok.Join();
  ok.Start();
  ok.Join();
  EXPECT_FALSE(ok.raisedException());
}

TEST(ThreadTest, FailingStartHookSkipsTheWorkButStillEndsAndSignals) {
  Event done;
  bool worked = false;
  RecordingThread t([&] { worked = true; }, /*failStart=*/true);
  t.setName("T1");
  t.setEvent(&done);
  testing::internal::CaptureStderr();
  t.Start();
  done.Wait();
  t.Join();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(worked);
  EXPECT_FALSE(t.raisedException());
  EXPECT_EQ(t.calls, (std::vector<std::string>{"start", "end(stopped)"}));
  EXPECT_EQ(err, "Exception in thread T1:\nValueError: bad start\n");
}

// Records processed items; the first item may hold the thread until released.
class TestQueue : public Queue<std::string> {
 public:
  ~TestQueue() override {
    Stop();
    Join();
  }
  size_t limit = SIZE_MAX;
  std::atomic<bool> holdFirst{false};
  std::atomic<bool> inside{false};
  std::atomic<bool> release{false};
  std::vector<std::string> processed;  // written by the queue's thread; read after Join

 protected:
  size_t CanProcess(size_t requested) override { return std::min(requested, limit); }
  void ProcessItem(std::string& item) override {
    if (holdFirst && processed.empty()) {
      inside = true;
      while (!release) std::this_thread::yield();
    }
    processed.push_back(item);
  }
};

TEST(QueueTest, ProcessesItemsInOrderUntilStopped) {
  TestQueue q;
  q.Start();
  for (const char* item : {"a", "b", "c", "d"}) q.AddItem(item);
  q.Stop();
  q.Join();
  // Items added before the stop are taken with it or before it.
  EXPECT_EQ(q.processed, (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_TRUE(q.stopped());
}

TEST(QueueTest, ItemsAddedAfterTheLastBatchWithAStopPendingAreNotProcessed) {
  TestQueue q;
  q.holdFirst = true;
  q.AddItem("a");
  q.AddItem("b");
  q.Start();
  while (!q.inside) std::this_thread::yield();  // the batch [a, b] is taken
  q.Stop();
  q.AddItem("late");
  q.release = true;
  q.Join();
  EXPECT_EQ(q.processed, (std::vector<std::string>{"a", "b"}));
}

TEST(QueueTest, ItemsAddedBeforeTheStopButAfterTheLastBatchAreStillProcessed) {
  // The service's last log line ("Main: ending") is added just before the logger is stopped, often
  // while the logger is writing an earlier line: it must not be lost.
  TestQueue q;
  q.holdFirst = true;
  q.AddItem("a");
  q.Start();
  while (!q.inside) std::this_thread::yield();  // the batch [a] is taken
  q.AddItem("b");
  q.AddItem("c");
  q.Stop();
  q.AddItem("late");
  q.release = true;
  q.Join();
  EXPECT_EQ(q.processed, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(QueueTest, CanProcessLimitsTheBatch) {
  TestQueue q;
  q.limit = 1;
  q.holdFirst = true;
  for (const char* item : {"a", "b", "c"}) q.AddItem(item);
  q.Start();
  while (!q.inside) std::this_thread::yield();  // the batch [a] is taken; b and c stay pending
  q.Stop();
  q.AddItem("late");
  q.release = true;
  q.Join();
  // Taken one at a time; the items owed at the stop are still processed, the late one is not.
  EXPECT_EQ(q.processed, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(QueueTest, StopRightAfterStartIsNotLost) {
  for (int i = 0; i < 50; ++i) {
    TestQueue q;
    q.Start();
    q.Stop();
    q.Join();
    EXPECT_TRUE(q.stopped());
  }
}

}  // namespace
}  // namespace domivo::service::kv_threads
