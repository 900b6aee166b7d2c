// The calendar's mail outbox: a bounded first-in first-out queue of mail requests, and the sender
// threads that drain it. Each sender thread repeats: pause, take the next request (waiting while the
// queue is empty), hand it to the send function (mailer() in the service). No sender runs until the
// first startThread() (the service makes that call once it listens); until then requests wait in the
// queue. Requests still queued when the process
// ends are lost: nothing here is stored.
//
// Bounds: at most Options::maxThreads sender threads (further startThread() calls change nothing) and at
// most Options::capacity queued requests (a full queue drops the newest request with a log line).
//
// Threads: post(), startThread(), stop() and the counters may be called from any thread. Each sender is
// a std::jthread whose waits (the pause, the wait for a request) end at once on its stop request. The
// send function runs on the sender threads, one request per call; what it throws is reported on the
// console and the thread goes on.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "applog/app_log.h"
#include "handler/calendar/mail_outbox.h"
#include "rpc/smtp_client.h"

namespace domivo::service::mail {

using handler::calendar::MailRequest;

class MailSenders final : public handler::calendar::MailOutbox {
 public:
  // Sends one request within limits; limits.cancel becomes true when the senders stop.
  using Send = std::function<void(const MailRequest& request, const rpc::SmtpLimits& limits)>;

  struct Options {
    size_t capacity = 1000;
    int maxThreads = 4;
    // Before each take: keeps one sender to at most one mail a second, gentle on the family's mail
    // server and its sending limits.
    std::chrono::milliseconds pause{1000};
    rpc::SmtpLimits limits;  // its cancel is filled in by MailSenders
  };

  MailSenders(applog::Log& log, Send send, Options options);
  // Stops and joins the sender threads (see stop()).
  ~MailSenders() override;

  MailSenders(const MailSenders&) = delete;
  MailSenders& operator=(const MailSenders&) = delete;

  bool post(MailRequest request) override;
  void startThread() override;

  // Ends every sender thread: a thread in its pause or waiting for a request ends at once, an exchange
  // in progress is abandoned through limits.cancel. Queued requests are dropped. Idempotent.
  void stop();

  size_t queued() const;
  int threads() const;

 private:
  void run(std::stop_token stop);
  // After the pause, the next request; false when stopping. REQUIRES: mu_ not held.
  bool take(const std::stop_token& stop, MailRequest* out);

  // ---- constant after construction ----
  applog::Log& log_;
  const Send send_;
  const Options options_;

  // ---- has its own synchronization ----
  std::atomic<bool> cancel_{false};  // read by an exchange in progress

  // ---- guarded by mu_ ----
  mutable std::mutex mu_;
  std::condition_variable_any wake_;  // signalled on post(); a stop request wakes its own thread
  std::deque<MailRequest> queue_;
  std::vector<std::jthread> threads_;
  bool stopping_ = false;
};

// The process-wide outbox the calendar handler posts to, sending through mailer() with the sender
// thread limits and the application log. Made on first use. The service stops it (stop()) when serving
// ends, before Run returns; the host then ends the process without static destructors.
MailSenders& mailSenders();

}  // namespace domivo::service::mail
