// Background refresh of the screen-saver feeds. Every outside fetch of the feeds (the topic files, the
// weather page and its pictures, the incident page, the airport document) runs here, on one worker
// thread, never on the request thread: a panel serves what the last successful refresh left (the
// cache files, the last weather page) and asks for a refresh; the request never waits for it. So a
// feed that never answers costs the display stale news, and no other request a second.
//
// A refresh is a job under a key ("topic files", "weather 94102", ...). A job asked for while one of
// the same key is queued or running is dropped: the one under way brings the news. Each job gets one
// Deadline for the whole refresh (a page and all its pictures), and every fetch inside it is limited
// to what is left of it.
//
// Threads: request() may be called from any thread, holding any lock: it only queues. Jobs run on the
// worker one after another; they take no store lock and touch no handler state (a job carries copies
// of what it needs: the configuration, a zip code). The destructor stops the worker: the fetch in
// progress is abandoned within about a second and queued jobs are dropped.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>

#include "rpc/http_client.h"

namespace domivo::handler::screensaver::feeds {

// How long one whole refresh may take.
inline constexpr std::chrono::milliseconds kRefreshDeadline{20000};

// The time left to one refresh.
struct Deadline {
  std::chrono::steady_clock::time_point end = std::chrono::steady_clock::time_point::max();
  std::stop_token stop;

  // The limits of one fetch: the usual ones, cut to the time left. IOError when no time is left or a
  // stop was requested.
  rpc::FetchLimits limits() const;
  bool expired() const;
};

class FeedRefresher {
 public:
  using Job = std::function<void(const Deadline&)>;

  explicit FeedRefresher(std::chrono::milliseconds deadline = kRefreshDeadline);
  ~FeedRefresher();
  FeedRefresher(const FeedRefresher&) = delete;
  FeedRefresher& operator=(const FeedRefresher&) = delete;

  // Queues job under key unless a job of that key is queued or running. Never waits. A job's
  // exceptions are caught and dropped: a job reports its own failures.
  void request(const std::string& key, Job job);

  // Waits until no job is queued or running. For tests and benchmarks; never call it while holding
  // the store lock.
  void waitIdle();

 private:
  void run(std::stop_token stop);

  // ---- constant after construction ----
  const std::chrono::milliseconds deadline_;

  // ---- guarded by mu_ ----
  std::mutex mu_;
  std::condition_variable_any cv_;  // a job queued, or the worker idle
  std::deque<std::pair<std::string, Job>> queue_;
  std::set<std::string> pending_;  // keys queued or running
  bool running_ = false;           // the worker runs a job

  // ---- last: starts once the members above exist, and is stopped and joined first ----
  std::jthread worker_;
};

// The process-wide refresher, started on first use.
FeedRefresher& refresher();

}  // namespace domivo::handler::screensaver::feeds
