// A plain (non-recursive) lock that the thread-safety analysis knows, and its scoped holder.
//
// Mutex knows which thread holds it, so the two ways a lock rule is broken at run time end the process
// at once, with a line on standard error, instead of hanging or racing:
//   - Lock() by the thread that already holds it (a deadlock with itself);
//   - AssertHeld() by a thread that does not hold it (a function whose rule is "REQUIRES: held" called
//     without it, from code the compiler cannot see through, such as a call through a pointer).
#pragma once

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "base/thread_annotations.h"

namespace domivo {

class CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void Lock() ACQUIRE() {
    if (HeldByMe()) fail("taken again by the thread that holds it");
    mu_.lock();
    owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
  }
  void Unlock() RELEASE() {
    if (!HeldByMe()) fail("released by a thread that does not hold it");
    owner_.store(std::thread::id(), std::memory_order_relaxed);
    mu_.unlock();
  }
  // Ends the process unless the calling thread holds the lock; tells the analysis that it does.
  void AssertHeld() const ASSERT_CAPABILITY(this) {
    if (!HeldByMe()) fail("required but not held by this thread");
  }
  // Only the holder ever stores its own id, so a thread reads its own id here exactly while it holds
  // the lock (relaxed order is enough for that).
  bool HeldByMe() const { return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

 private:
  [[noreturn]] static void fail(const char* what) {
    std::fprintf(stderr, "lock rule broken: a lock was %s\n", what);
    std::abort();
  }

  std::mutex mu_;
  std::atomic<std::thread::id> owner_{};
};

// Holds a Mutex for its own lifetime.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mu) ACQUIRE(mu) : mu_(mu) { mu_.Lock(); }
  ~MutexLock() RELEASE() { mu_.Unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& mu_;
};

}  // namespace domivo
