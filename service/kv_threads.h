// Light-weight thread units of the service application:
//   Thread        runs one piece of work on its own operating-system thread, with start/end hooks, and
//                 captures a failure of the work (raisedException, traceback) instead of ending the
//                 process;
//   Event         an auto-reset, broadcasting event;
//   Queue<Item>   a FIFO of work items consumed by its own thread (the service log's Logger).
//
// Locks: every Event and Queue has its own plain lock, held only for list and flag updates: never
// across ProcessItem or a wait.
//
// Lifetime: a Thread object must outlive its operating-system thread. Destroying a started Thread
// waits for its work to end (Join). A class that overrides a hook and may be destroyed while its thread
// runs must end and join the thread in its own destructor, because the hooks of a derived class are
// gone by the time the base destructor runs. Queue does this: its destructor stops and joins.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/errors.h"

namespace domivo::service::kv_threads {

// Auto-reset and broadcasting: a Set with waiters wakes every one of them and leaves the event not
// set; a Set without waiters leaves it set, and the next Wait returns at once and resets it.
class Event {
 public:
  void Set();
  void Clear();
  // Blocks without a time limit until the event is set (see above).
  void Wait();
  // How many threads are blocked in Wait now (tests and diagnostics).
  int waiters();

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool isSet_ = false;       // guarded by mu_
  int waiters_ = 0;          // guarded by mu_: threads blocked in Wait for the current round
  std::uint64_t round_ = 0;  // guarded by mu_: advanced by each Set that wakes waiters
};

class Thread {
 public:
  using Work = std::function<void()>;

  explicit Thread(Work function);
  virtual ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Resets the flags and starts a new operating-system thread that runs:
  //   OnThreadStart(); the work (a failure sets raisedException and traceback);
  //   always: stopped = true; OnThreadEnd(); Set the event when there is one.
  // A failure of OnThreadStart (or OnThreadEnd) is not captured: the thread writes it to standard
  // error and ends; the end steps run all the same. Throws RuntimeError when the previous run of this
  // object has not ended yet.
  virtual void Start();

  // Waits until the operating-system thread has ended. No-op when not started or already joined.
  void Join();

  bool started() const { return started_.load(); }
  bool stopped() const { return stopped_.load(); }
  bool raisedException() const { return raisedException_.load(); }
  // The failure report ("kind: text") when raisedException(), else empty.
  std::string traceback() const;

  // The event set when the thread ends; not owned, must outlive the thread. Set before Start.
  void setEvent(Event* event) { event_ = event; }
  Event* event() const { return event_; }

  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }

 protected:
  virtual void OnThreadStart() {}
  virtual void OnThreadEnd() {}

 private:
  void body();

  // ---- set before Start, constant while the thread runs ----
  Work function_;
  Event* event_ = nullptr;
  std::string name_;

  // ---- has its own synchronization ----
  std::atomic<bool> started_{false};
  std::atomic<bool> stopped_{false};
  std::atomic<bool> raisedException_{false};
  mutable std::mutex tracebackMu_;
  std::string traceback_;  // guarded by tracebackMu_

  // ---- touched only by the thread calling Start / Join / the destructor ----
  std::thread thread_;
};

// The formatted report of the exception being handled: "kind: text\n".
std::string formatCurrentException();

// A thread whose work is its own Run: it takes every pending item in one batch, processes them in
// order, and ends when a stop was requested and CanStop() agrees; otherwise it waits for more.
template <class Item>
class Queue : public Thread {
 public:
  Queue() : Thread([this] { Run(); }) {}
  ~Queue() override {
    Stop();
    Join();
  }

  // A stop requested before this Start is forgotten here, before the thread exists, so that a Stop
  // following Start at once is never lost.
  void Start() override {
    {
      std::lock_guard<std::mutex> lock(mu_);
      stopRequested_ = false;
      owedAtStop_ = 0;
    }
    Thread::Start();
  }

  void AddItem(Item item) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      items_.push_back(std::move(item));
    }
    queueEvent_.Set();
  }

  // Asks the thread to end once every item added before this call is processed. Items added after
  // the stop request that its last batch did not take are not processed.
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (!stopRequested_) owedAtStop_ = items_.size();
      stopRequested_ = true;
    }
    queueEvent_.Set();
  }

 protected:
  // How many of the pending items to take now (default: all). REQUIRES: mu_ held (called under the
  // queue's lock; must not call back into the queue).
  virtual size_t CanProcess(size_t requestedItems) { return requestedItems; }
  // Whether a requested stop may end the thread now. Called without the lock.
  virtual bool CanStop() { return true; }
  // Called on the queue's thread, without the lock, for each item in order.
  virtual void ProcessItem(Item& item) {}

  void Run() {
    for (;;) {
      std::vector<Item> batch;
      {
        std::lock_guard<std::mutex> lock(mu_);
        // Once a stop is pending, only the items added before it are still owed.
        size_t pending = stopRequested_ ? owedAtStop_ : items_.size();
        size_t n = std::min(CanProcess(pending), pending);
        batch.assign(std::make_move_iterator(items_.begin()), std::make_move_iterator(items_.begin() + n));
        items_.erase(items_.begin(), items_.begin() + n);
        owedAtStop_ -= std::min(owedAtStop_, n);
      }
      for (Item& item : batch) ProcessItem(item);
      bool stop;
      bool owed;
      {
        std::lock_guard<std::mutex> lock(mu_);
        stop = stopRequested_;
        owed = owedAtStop_ > 0;
      }
      // Items added before the stop request but after this batch was taken are not lost: take them
      // first (a lost "Main: ending" line is a lost line of the service log).
      if (stop && owed && !batch.empty()) continue;
      if (stop && CanStop()) return;
      queueEvent_.Wait();
    }
  }

 private:
  std::mutex mu_;
  bool stopRequested_ = false;  // guarded by mu_
  size_t owedAtStop_ = 0;       // guarded by mu_: items pending at the stop request, not yet taken
  std::deque<Item> items_;      // guarded by mu_
  Event queueEvent_;            // has its own synchronization
};

}  // namespace domivo::service::kv_threads
