#include "handler/screensaver/feeds/feed_refresher.h"

#include <algorithm>

#include "base/errors.h"

namespace domivo::handler::screensaver::feeds {

rpc::FetchLimits Deadline::limits() const {
  using std::chrono::milliseconds;
  if (stop.stop_requested()) throw IOError("the refresh was stopped");
  rpc::FetchLimits limits;
  limits.stop = stop;
  if (end == std::chrono::steady_clock::time_point::max()) return limits;
  auto left = std::chrono::duration_cast<milliseconds>(end - std::chrono::steady_clock::now());
  // libcurl takes 0 as "no limit": a limit of less than a millisecond is no time at all.
  if (left < milliseconds(1)) throw IOError("the refresh ran out of time");
  limits.connectTimeout = std::min(limits.connectTimeout, left);
  limits.totalTimeout = std::min(limits.totalTimeout, left);
  return limits;
}

bool Deadline::expired() const { return stop.stop_requested() || std::chrono::steady_clock::now() >= end; }

FeedRefresher::FeedRefresher(std::chrono::milliseconds deadline)
    : deadline_(deadline), worker_([this](std::stop_token stop) { run(stop); }) {}

FeedRefresher::~FeedRefresher() {
  worker_.request_stop();
  // jthread's destructor joins; the stop wakes the wait in run() and abandons a fetch under way.
}

void FeedRefresher::request(const std::string& key, Job job) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!pending_.insert(key).second) return;
    queue_.emplace_back(key, std::move(job));
  }
  cv_.notify_all();
}

void FeedRefresher::waitIdle() {
  std::unique_lock<std::mutex> lock(mu_);
  cv_.wait(lock, [this] { return queue_.empty() && !running_; });
}

void FeedRefresher::run(std::stop_token stop) {
  for (;;) {
    std::pair<std::string, Job> next;
    {
      std::unique_lock<std::mutex> lock(mu_);
      if (!cv_.wait(lock, stop, [this] { return !queue_.empty(); })) return;
      next = std::move(queue_.front());
      queue_.pop_front();
      running_ = true;
    }
    Deadline deadline{std::chrono::steady_clock::now() + deadline_, stop};
    try {
      next.second(deadline);
    } catch (const std::exception&) {
      // A job reports its own failures; nothing escapes into the worker.
    }
    {
      std::lock_guard<std::mutex> lock(mu_);
      pending_.erase(next.first);
      running_ = false;
    }
    cv_.notify_all();
  }
}

FeedRefresher& refresher() {
  static FeedRefresher instance;
  return instance;
}

}  // namespace domivo::handler::screensaver::feeds
