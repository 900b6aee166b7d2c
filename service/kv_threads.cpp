#include "service/kv_threads.h"

#include <chrono>
#include <cstdio>
#include <exception>

namespace domivo::service::kv_threads {

// ---- Event ----
//
// Each Wait that blocks joins the current round; a Set that finds waiters ends the round (every waiter
// of it returns) and leaves the event not set. One condition variable and the round counter are
// enough for the rule that matters: a waiter returns exactly when a Set happened after it started
// waiting.

void Event::Set() {
  std::lock_guard<std::mutex> lock(mu_);
  isSet_ = true;
  if (waiters_ > 0) {
    waiters_ = 0;
    ++round_;
    isSet_ = false;
    cv_.notify_all();
  }
}

void Event::Clear() {
  std::lock_guard<std::mutex> lock(mu_);
  isSet_ = false;
}

void Event::Wait() {
  std::unique_lock<std::mutex> lock(mu_);
  if (isSet_) {
    isSet_ = false;
    return;
  }
  const std::uint64_t myRound = round_;
  ++waiters_;
  cv_.wait(lock, [&] { return round_ != myRound; });
}

int Event::waiters() {
  std::lock_guard<std::mutex> lock(mu_);
  return waiters_;
}

// ---- Thread ----

std::string formatCurrentException() {
  try {
    throw;
  } catch (const std::exception& e) {
    return errorKind(e) + ": " + e.what() + "\n";
  } catch (...) {
    return "unknown exception\n";
  }
}

Thread::Thread(Work function) : function_(std::move(function)) {}

Thread::~Thread() { Join(); }

void Thread::Start() {
  if (thread_.joinable()) {
    if (!stopped_.load()) throw RuntimeError("thread already running");
    Join();
  }
  started_ = true;
  stopped_ = false;
  raisedException_ = false;
  {
    std::lock_guard<std::mutex> lock(tracebackMu_);
    traceback_.clear();
  }
  thread_ = std::thread([this] { body(); });
}

void Thread::Join() {
  if (!thread_.joinable()) return;
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();  // a thread cannot wait for itself; it is ending anyway
    return;
  }
  thread_.join();
}

std::string Thread::traceback() const {
  std::lock_guard<std::mutex> lock(tracebackMu_);
  return traceback_;
}

void Thread::body() {
  std::string uncaught;  // a hook's failure, written to standard error at the very end
  try {
    OnThreadStart();
    try {
      function_();
    } catch (...) {
      {
        std::lock_guard<std::mutex> lock(tracebackMu_);
        traceback_ = formatCurrentException();
      }
      raisedException_ = true;
    }
  } catch (...) {
    uncaught = formatCurrentException();
  }
  stopped_ = true;
  try {
    OnThreadEnd();
  } catch (...) {
    if (uncaught.empty()) uncaught = formatCurrentException();
  }
  // Waiters are released even when a hook failed, so nobody waits forever for this thread.
  if (event_ != nullptr) event_->Set();
  if (!uncaught.empty()) {
    std::fprintf(stderr, "Exception in thread %s:\n%s", name_.c_str(), uncaught.c_str());
    std::fflush(stderr);
  }
}

}  // namespace domivo::service::kv_threads
